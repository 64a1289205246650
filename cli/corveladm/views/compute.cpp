/*
 * Lays out instances, disks, NICs, migrations, metadata entries and legacy VMs as tables, and
 * instances and migrations also as field lists. Each table pairs an array of columns, which map a
 * field through an optional formatter, with a view whose lists pick columns by name for the short
 * and long forms. Instances are first wrapped in rows that carry resolved image and CN labels; the
 * cell functions fall back to ids where a label is absent.
 */
#include "corveladm/views/compute.hpp"

#include "corvel-record/table.hpp"

namespace corveladm::views {

using admin::DiskView;
using admin::Instance;
using admin::LegacyVm;
using admin::MetaEntry;
using admin::MigrationRecord;
using admin::Nic;

namespace {

// Composes the row's `instance` member with a member of Instance, so that a column can name an
// instance field directly although the table works on InstanceRow.
template <auto Member>
constexpr auto of = &within<&InstanceRow::instance, Member>;

std::string instance_state(const InstanceRow& row) {
  return state_text(row.instance.state);
}

std::string img_cell(const InstanceRow& row) {
  return row.image_label.value_or(short_id(row.instance.image_id));
}

// Sorting falls back to the full id rather than the shortened one, so two unlabelled images whose
// short forms match still have different keys.
std::string img_key(const InstanceRow& row) {
  return row.image_label.value_or(row.instance.image_id.to_string());
}

std::optional<std::string> cn_cell(const InstanceRow& row) {
  // Covers two cases at once: a known label is returned as it is, and an instance without a host
  // returns the unset label, which leaves the cell empty. Past this line the host id is certain to
  // be set.
  if (row.cn_label || !row.instance.host_cn_uuid) return row.cn_label;
  return short_id(*row.instance.host_cn_uuid);
}

// One letter for the three brands listed; other brands leave the cell empty instead of failing.
Cell instance_flags(admin::InstanceBrand brand) {
  switch (brand) {
    case admin::InstanceBrand::Bhyve:
      return "B";
    case admin::InstanceBrand::Kvm:
      return "K";
    case admin::InstanceBrand::Lx:
      return "L";
    default:
      return {};
  }
}

}  // namespace

// Flattening puts the instance's own fields at the top level, and the labels, being lookups made
// for display, stay out of the output.
CORVEL_RECORD(InstanceRow, FIELD(instance).flatten(), NOT_ON_WIRE(image_label),
              NOT_ON_WIRE(cn_label));

// Takes the instances by value so they can be moved into the rows, which keep the input's order
// and number.
std::vector<InstanceRow> instance_rows(std::vector<Instance> instances,
                                       const resolve::Labels& labels) {
  std::vector<InstanceRow> rows;
  rows.reserve(instances.size());
  for (auto& each : instances) {
    // Both labels must be looked up before the row is built, because building it moves `each`
    // away. Reading the ids afterwards would read from a moved-from instance.
    auto image = resolve::label_of(labels.images, each.image_id);
    auto cn = resolve::label_of(labels.cns, each.host_cn_uuid);
    rows.push_back({std::move(each), std::move(image), std::move(cn)});
  }
  return rows;
}

std::string state_text(const admin::LifecycleState& state) {
  // Failure is the one state whose payload is shown; the others print just their tag.
  if (const auto* failed = state.get_if<admin::LifecycleState::Failed>())
    return fmt::format("failed ({})", failed->reason);
  return std::string(record::tag_of(state));
}

// Some fields appear twice under different names, once shortened or made readable and once in
// full, so each list can choose its form. The image cell sorts by its own key because the cell may
// hold a shortened id, and the CN column sorts by label alone, not by the fallback id it displays.
constexpr Column INSTANCE_COLUMNS[] = {
    column<of<&Instance::id>, short_id>("shortid"),
    column<of<&Instance::id>>("id"),
    column<of<&Instance::name>>("name"),
    column<of<&Instance::tenant_id>, short_id>("tenant"),
    column<of<&Instance::project_id>, short_id>("project"),
    column<img_cell>("img").sorted_by<img_key>(),
    column<of<&Instance::brand>>("brand"),
    column<of<&Instance::cpu>>("cpu").right(),
    column<of<&Instance::memory_bytes>, human_bytes>("memory").right(),
    column<instance_state>("state"),
    column<of<&Instance::brand>, instance_flags>("flags"),
    column<cn_cell>("cn").sorted_by<&InstanceRow::cn_label>(),
    column<of<&Instance::created_at>, age_now>("age"),
    column<of<&Instance::created_at>>("created_at"),
};
// The names in these lists must match names given to the columns above. The sort column need not
// be shown: created_at orders the short list, which displays only the age. The `extern`
// declaration in the header gives this const object external linkage, and `constinit` makes the
// compiler reject any initialisation at run time, so other static objects can use it without
// depending on start-up order.
constinit const View<InstanceRow> INSTANCE{
    {.default_list = "shortid,name,tenant,project,img,state,flags,cn,age",
     .long_list = "id,name,tenant,project,img,brand,cpu,memory,state,cn,created_at",
     .default_sort = "created_at"},
    INSTANCE_COLUMNS,
};

// Shows the image twice, as the label or short id and as the full id, so the exact image stays
// visible when a label hides it. SSH keys are reduced to a count.
Fields instance_show(const InstanceRow& row) {
  const auto& instance = row.instance;
  return {
      {"id", instance.id},
      {"name", instance.name},
      {"description", unless_empty(instance.description)},
      {"state", state_text(instance.state)},
      {"brand", instance.brand},
      {"image", img_cell(row)},
      {"image_id", instance.image_id},
      {"cn", cn_cell(row)},
      {"tenant_id", instance.tenant_id},
      {"project_id", instance.project_id},
      {"subnet_id", instance.primary_subnet_id},
      {"cpu", instance.cpu},
      {"memory", human_bytes(instance.memory_bytes)},
      {"ssh_keys", instance.ssh_key_ids.size()},
      {"created_at", instance.created_at},
      {"updated_at", instance.updated_at},
  };
}

// The size comes in two forms: the short list shows the readable one and the long list the exact
// byte count.
constexpr Column DISK_COLUMNS[] = {
    column<&DiskView::id, short_id>("shortid"),
    column<&DiskView::id>("id"),
    column<&DiskView::name>("name"),
    column<&DiskView::instance_id, short_id>("instance"),
    column<&DiskView::kind>("kind"),
    column<&DiskView::storage_class>("class"),
    column<&DiskView::copies>("copies").right(),
    column<&DiskView::size_bytes, human_bytes>("size").right(),
    column<&DiskView::size_bytes>("size_bytes").right(),
    column<&DiskView::source_image_id, short_id>("source_image"),
    column<&DiskView::created_at, age_now>("age"),
    column<&DiskView::created_at>("created_at"),
};
constinit const View<DiskView> DISK{
    {.default_list = "shortid,name,instance,kind,class,size,age",
     .long_list = "id,name,instance,kind,class,copies,size_bytes,source_image,created_at",
     .default_sort = "name"},
    DISK_COLUMNS,
};

constexpr Column NIC_COLUMNS[] = {
    column<&Nic::id, short_id>("shortid"),
    column<&Nic::id>("id"),
    column<&Nic::name>("name"),
    column<&Nic::mac>("mac"),
    column<&Nic::primary_ipv4>("ip"),
    column<&Nic::primary_ipv6>("ip6"),
    column<&Nic::instance_id, short_id>("instance"),
    column<&Nic::instance_id>("instance_id"),
    column<&Nic::subnet_id>("subnet_id"),
    column<&Nic::vpc_id>("vpc_id"),
    column<&Nic::created_at, age_now>("age"),
    column<&Nic::created_at>("created_at"),
};
// The long list swaps the shortened instance id for the full one and adds the subnet and VPC, also
// in full.
constinit const View<Nic> NIC{
    {.default_list = "shortid,name,mac,ip,instance,age",
     .long_list = "id,name,mac,ip,ip6,instance_id,subnet_id,vpc_id,created_at",
     .default_sort = "created_at"},
    NIC_COLUMNS,
};

// Source and target each have a short and a full column, so the table can stay narrow or give ids
// that can be copied into another command.
constexpr Column MIGRATION_COLUMNS[] = {
    column<&MigrationRecord::id, short_id>("shortid"),
    column<&MigrationRecord::id>("id"),
    column<&MigrationRecord::instance_id, short_id>("instance"),
    column<&MigrationRecord::instance_id>("instance_id"),
    column<&MigrationRecord::phase>("phase"),
    column<&MigrationRecord::state>("state"),
    column<&MigrationRecord::action_requested>("action"),
    column<&MigrationRecord::source_cn, short_id>("source"),
    column<&MigrationRecord::source_cn>("source_cn"),
    column<&MigrationRecord::target_cn, short_id>("target"),
    column<&MigrationRecord::target_cn>("target_cn"),
    column<&MigrationRecord::automatic>("automatic"),
    column<&MigrationRecord::created_at, age_now>("age"),
    column<&MigrationRecord::created_at>("created_at"),
    column<&MigrationRecord::finished_at>("finished_at"),
};
constinit const View<MigrationRecord> MIGRATION{
    {.default_list = "shortid,instance,phase,state,source,target,age",
     .long_list =
         "id,instance_id,phase,state,action,source_cn,target_cn,automatic,created_at,finished_at",
     .default_sort = "-created_at"},
    MIGRATION_COLUMNS,
};

// Keeps a row for each timestamp whatever phase the migration is in, and names the saga id
// `operation`.
Fields migration_show(const MigrationRecord& migration) {
  Fields fields{
      {"id", migration.id},
      {"instance_id", migration.instance_id},
      {"phase", migration.phase},
      {"state", migration.state},
      {"action", migration.action_requested},
      {"source_cn", migration.source_cn},
      {"target_cn", migration.target_cn},
      {"operation", migration.saga_id},
      {"automatic", migration.automatic},
      {"tenant_id", migration.tenant_id},
      {"project_id", migration.project_id},
      {"created_at", migration.created_at},
      {"started_at", migration.started_at},
      {"finished_at", migration.finished_at},
  };
  // Added last and only when there is an error, so a migration without one has no such row.
  if (migration.error) fields.push_back({"error", migration.error});
  return fields;
}

constexpr Column META_COLUMNS[] = {
    column<&MetaEntry::key>("key"),
    column<&MetaEntry::guest_visible, yes_no>("visible"),
    column<&MetaEntry::guest_writable, yes_no>("writable"),
    column<&MetaEntry::updated_by>("by"),
    column<&MetaEntry::updated_at>("updated_at"),
    column<&MetaEntry::value>("value"),
};
// The value comes last in both lists; the long one differs just by the update time.
constinit const View<MetaEntry> META{
    {.default_list = "key,visible,writable,by,value",
     .long_list = "key,visible,writable,by,updated_at,value",
     .default_sort = "key"},
    META_COLUMNS,
};

// These VMs are identified by vesprix_uuid, which therefore feeds the shortid column. The `seen`
// column is the age of last_seen_at, not a separate field.
constexpr Column LEGACY_VM_COLUMNS[] = {
    column<&LegacyVm::vesprix_uuid, short_id>("shortid"),
    column<&LegacyVm::vesprix_uuid>("vesprix_uuid"),
    column<&LegacyVm::alias>("alias"),
    column<&LegacyVm::host_cn_uuid, short_id>("cn"),
    column<&LegacyVm::host_cn_uuid>("host_cn_uuid"),
    column<&LegacyVm::brand>("brand"),
    column<&LegacyVm::state>("state"),
    column<&LegacyVm::zone_state>("zone_state"),
    column<&LegacyVm::adoptable>("adoptable"),
    column<&LegacyVm::memory_bytes, human_bytes>("memory").right(),
    column<&LegacyVm::quota_bytes, human_bytes>("quota").right(),
    column<&LegacyVm::legacy_owner_uuid>("owner"),
    column<&LegacyVm::first_seen_at>("first_seen_at"),
    column<&LegacyVm::last_seen_at, age_now>("seen"),
    column<&LegacyVm::last_seen_at>("last_seen_at"),
};
// The long list replaces `seen` with the first and last timestamps themselves. Memory and quota
// stay in readable units even there, since no raw byte column exists for them.
constinit const View<LegacyVm> LEGACY_VM{
    {.default_list = "shortid,alias,cn,brand,state,zone_state,adoptable,seen",
     .long_list = "vesprix_uuid,alias,host_cn_uuid,brand,state,zone_state,adoptable,memory,quota,"
                  "owner,first_seen_at,last_seen_at",
     .default_sort = "alias"},
    LEGACY_VM_COLUMNS,
};

}  // namespace corveladm::views
