/*
 * Renders a gathered report as text for `instance show`. `render` starts with a block of key and
 * value lines, then adds the migration, the host's runtime, the tables and the list of failed
 * reads. It makes no requests: what could not be read shows up as an id in place of a name, a
 * missing section or a line at the end. The tables are constant column lists, and `section` gives
 * each a title and an indent.
 */
#include "corvel-base/text.hpp"
#include "corvel-cli-core/table.hpp"
#include "corvel-record/table.hpp"
#include "corveladm/commands/compute/instance_report.hpp"
#include "corveladm/views/compute.hpp"

namespace corveladm::instance_show {

using admin::DiskView;
using admin::Nic;
using admin::SshKey;

// A disk together with the text for its image column, because `DiskView` has only the image's id
// and the label comes from the report.
struct DiskRow {
  DiskView disk;
  std::optional<std::string> image;
  CORVEL_DESCRIBED;
};

CORVEL_RECORD(DiskRow, FIELD(disk).flatten(), NOT_ON_WIRE(image));

namespace {

// The common form for a named thing: the label, then the short id in brackets.
std::string named(std::string_view label, Uuid id) {
  return fmt::format("{} ({})", label, short_id(id));
}

/// The record's label with its short id, or the full id when the record could not be read.
template <class T, class Label>
std::string named(const std::optional<T>& record, Label label, Uuid id) {
  // std::invoke lets `label` be a member pointer, such as `&Host::hostname`, or a lambda, such as
  // `versioned` in `header_rows`.
  return record ? named(std::invoke(label, *record), id) : id.to_string();
}

/// The type and the comment of a public key, without its body.
std::string key_label(const std::string& public_key) {
  auto words = split_whitespace(public_key);
  // Pads or cuts to exactly three words, so that the indexes below exist even for a key without a
  // comment. `ssh-ed25519 AAAA me@host` becomes `ssh-ed25519 me@host`; without the last word the
  // result is `ssh-ed25519`, the trailing space being trimmed. Only the first word of a longer
  // comment is kept.
  words.resize(3);
  return std::string(trim(fmt::format("{} {}", words[0], words[2])));
}

std::string key_owner(const admin::SshKeyScope& scope) {
  return scope.match(
      [](const admin::SshKeyScope::User& user) { return "user " + short_id(user.user_id); },
      [](const admin::SshKeyScope::Tenant& owner) {
        return "tenant " + short_id(owner.tenant_id);
      });
}

std::string subnet_cell(const Network& network) {
  return named(network.subnet.name, network.subnet.id);
}

// The subnet itself carries the VPC's id, so there is something to show even when the VPC could
// not be read.
std::string vpc_cell(const Network& network) {
  return network.vpc ? named(network.vpc->name, network.vpc->id) : short_id(network.subnet.vpc_id);
}

// The VNI is taken from the VPC record alone, so the cell stays empty without one.
Cell vni_cell(const Network& network) {
  return network.vpc ? Cell(network.vpc->vni) : Cell();
}

constexpr Column NIC_COLUMNS[] = {
    column<&Nic::name>("name"),
    column<&Nic::mac>("mac"),
    column<&Nic::primary_ipv4>("ip"),
    column<&Nic::primary_ipv6>("ip6"),
    column<&Nic::subnet_id, short_id>("subnet"),
    column<&Nic::vpc_id, short_id>("vpc"),
};
// The names in `default_list` and `default_sort` refer to the column names above, so a renamed
// column has to be changed in both places. The same holds for the other views here.
constexpr View<Nic> NICS{{.default_list = "name,mac,ip,ip6,subnet,vpc", .default_sort = "name"},
                         NIC_COLUMNS};

// The subnet cell is made of a name and a short id; `sorted_by` orders the rows by the name
// itself.
constexpr Column NETWORK_COLUMNS[] = {
    column<subnet_cell>("subnet").sorted_by<within<&Network::subnet, &admin::Subnet::name>>(),
    column<within<&Network::subnet, &admin::Subnet::kind>>("kind"),
    column<within<&Network::subnet, &admin::Subnet::ipv4_block>>("ipv4"),
    column<within<&Network::subnet, &admin::Subnet::ipv6_block>>("ipv6"),
    column<within<&Network::subnet, &admin::Subnet::vlan_id>>("vlan").right(),
    column<vpc_cell>("vpc"),
    column<vni_cell>("vni").right(),
    column<within<&Network::subnet, &admin::Subnet::route_table_id>, short_id>("route_table"),
};
// Sorted by subnet, so the primary does not keep the first place it has in the report; the
// `subnet` line of the header tells which one it is.
constexpr View<Network> NETWORKS{
    {.default_list = "subnet,kind,ipv4,ipv6,vlan,vpc,vni,route_table", .default_sort = "subnet"},
    NETWORK_COLUMNS};

constexpr Column SSH_KEY_COLUMNS[] = {
    column<&SshKey::name>("name"),
    column<&SshKey::fingerprint>("fingerprint"),
    column<&SshKey::public_key, key_label>("key"),
    column<&SshKey::scope, key_owner>("scope"),
};
constexpr View<SshKey> SSH_KEYS{
    {.default_list = "name,fingerprint,key,scope", .default_sort = "name"}, SSH_KEY_COLUMNS};

constexpr Column DISK_COLUMNS[] = {
    column<within<&DiskRow::disk, &DiskView::name>>("name"),
    column<within<&DiskRow::disk, &DiskView::kind>>("kind"),
    column<within<&DiskRow::disk, &DiskView::storage_class>>("class"),
    column<within<&DiskRow::disk, &DiskView::size_bytes>, human_bytes>("size").right(),
    column<&DiskRow::image>("image"),
    column<within<&DiskRow::disk, &DiskView::created_at>, age_now>("age"),
};
constexpr View<DiskRow> DISKS{
    {.default_list = "name,kind,class,size,image,age", .default_sort = "kind"}, DISK_COLUMNS};

// Call only when `report.disks` is set, as it is dereferenced unchecked. The image cell has three
// forms: the label if the image is known, its short id if it is not, and empty for a disk without
// a source image.
std::vector<DiskRow> disk_rows(const Gathered& report) {
  std::vector<DiskRow> rows;
  for (const auto& disk : *report.disks) {
    auto image = resolve::label_of(report.image_labels, disk.source_image_id);
    if (!image && disk.source_image_id) image = short_id(*disk.source_image_id);
    rows.push_back({disk, std::move(image)});
  }
  return rows;
}

// One CPU reads `1 vcpu`; any other number takes the plural, as in `4 vcpus`.
std::string resources(const admin::Instance& instance) {
  return fmt::format("{} {}, {} memory, {}/{}", instance.cpu, instance.cpu == 1 ? "vcpu" : "vcpus",
                     human_bytes(instance.memory_bytes), instance.cpu_class, instance.disk_class);
}

// Searches by id instead of taking the first network: if the primary subnet could not be read, it
// is missing from the list and the first entry is another one. In that case the full id is shown.
std::string primary_subnet(const Gathered& report) {
  for (const auto& [subnet, vpc] : report.networks) {
    if (subnet.id == report.instance.primary_subnet_id)
      return named(fmt::format("{} {}", subnet.name, subnet.ipv4_block.value_or("-")), subnet.id);
  }
  return report.instance.primary_subnet_id.to_string();
}

// The first block of the text, and the only one that the output choice in `render` applies to. The
// rows that name another record fall back to its full id when the record is absent.
Fields header_rows(const Gathered& report) {
  const auto& instance = report.instance;
  const auto& host = instance.host_cn_uuid;
  const auto& package = instance.billing_id;
  // Serves both images and packages, since each has a `name` and a `version`: `base` at version 2
  // reads `base@2`.
  const auto versioned = [](const auto& each) {
    return fmt::format("{}@{}", each.name, each.version);
  };

  // An instance without a billing id has no package and reads `free-form`; one without a host has
  // an empty `cn` cell.
  Fields rows{
      {"id", instance.id},
      {"name", instance.name},
      {"description", unless_empty(instance.description)},
      {"state", views::state_text(instance.state)},
      {"brand", instance.brand},
      {"image", named(report.image, versioned, instance.image_id)},
      {"package", package ? named(report.package, versioned, *package) : "free-form"},
      {"resources", resources(instance)},
      {"cn", host ? Cell(named(report.cn, &Host::hostname, *host)) : Cell()},
      {"tenant", named(report.tenant, &admin::Tenant::name, instance.tenant_id)},
      {"project", named(report.project, &admin::Project::name, instance.project_id)},
      {"subnet", primary_subnet(report)},
      {"ssh_keys", instance.ssh_key_ids.size()},
      {"created_at", instance.created_at},
      {"updated_at", instance.updated_at},
  };
  // Added only when known, so the line is missing rather than empty for an instance without that
  // time.
  if (instance.time_state_updated) rows.push_back({"state_since", instance.time_state_updated});
  return rows;
}

// The ids are short for reading, but the command at the end has the full one, ready to be copied.
// A migration with no target yet shows `-`.
std::string migration_line(const admin::MigrationRecord& migration) {
  return fmt::format("\nmigration {}: {} {}, target {}; `corveladm migration watch {}`\n",
                     short_id(migration.id), migration.phase, migration.state,
                     migration.target_cn ? short_id(*migration.target_cn) : "-", migration.id);
}

// Adds the time since boot when the timestamp can be parsed; otherwise the text is shown just as
// the host reported it.
std::string booted(std::string_view timestamp) {
  const auto time = Time::parse(timestamp);
  return time ? fmt::format("{} (up {})", timestamp, age(*time, now())) : std::string(timestamp);
}

// `state`, `zone_state` and `last_modified` get a line in any case; the others only when the host
// reported a value of the expected type. The two spaces in each key indent the block under its
// title.
Fields runtime_rows(const record::Value& zone) {
  Fields rows{{"  state", zone["state"].as_string()},
              {"  zone_state", zone["zone_state"].as_string()}};
  // Skips an absent value and puts the unit straight after a present one: a `max_physical_memory`
  // of 2048 reads `2048 MiB`, a `cpu_cap` of 400 reads `400%`.
  const auto add = [&](const char* key, const auto& value, std::string_view unit = {}) {
    if (value) rows.push_back({key, fmt::format("{}{}", *value, unit)});
  };

  add("  zoneid", zone["zoneid"].as_i64());
  if (auto since = zone["boot_timestamp"].as_string()) rows.push_back({"  booted", booted(*since)});
  add("  autoboot", zone["autoboot"].as_bool());
  add("  cpu_cap", zone["cpu_cap"].as_u64(), "%");
  add("  ram", zone["max_physical_memory"].as_u64(), " MiB");
  add("  quota", zone["quota"].as_u64(), " GiB");
  rows.push_back({"  last_modified", zone["last_modified"].as_string()});
  return rows;
}

// The age tells how old the facts below may be: it counts from when the node was last seen, or
// reads `unknown` if there is no such time.
std::string runtime_section(const Runtime& runtime) {
  const auto when = runtime.observed_at ? age(*runtime.observed_at, now()) + " ago" : "unknown";
  return fmt::format("\nruntime (reported by {} {})\n", scrub(runtime.hostname), when) +
         render_kv(runtime_rows(runtime.report));
}

// Ends each line with a newline of its own, so blocks can be appended one after another.
std::string indent(std::string_view text) {
  return join(lines(text), "", [](std::string_view line) { return fmt::format("  {}\n", line); });
}

template <class T>
std::string section(std::string_view title, const View<T>& view, const std::vector<T>& rows,
                    std::string_view if_empty = "(none)") {
  // An empty list prints `if_empty` in place of a table. Should the table fail to render, the
  // title stands alone and the rest of the report still prints.
  const auto body = rows.empty() ? std::string(if_empty) : render_table(view, rows).value_or("");
  return fmt::format("\n{}\n{}", title, indent(body));
}

}  // namespace

Result<std::string> render(const Gathered& report, const OutputArgs& output) {
  auto text = TRY(render_show(header_rows(report), output));
  // With an explicit output choice the text ends here, without the sections and without the list
  // of failed reads.
  if (output.output) return text;

  if (report.migration) text += migration_line(*report.migration);
  // Three cases: a reported runtime gets its section, an assigned host without one gets a single
  // line, and an instance with no host gets nothing.
  if (report.runtime) {
    text += runtime_section(*report.runtime);
  } else if (report.instance.host_cn_uuid) {
    text += "\nruntime: the host CN has not reported this zone\n";
  }

  // An absent list means that the NICs were not read, so the section is left out; an empty one was
  // read and prints `(none)`. The disks below follow the same rule, which also meets the
  // precondition of `disk_rows`.
  if (report.nics) text += section("nics", NICS, *report.nics);
  if (!report.networks.empty()) text += section("networks", NETWORKS, report.networks);
  // Tests the ids on the instance, not the keys that were read: with two ids and no readable key
  // the section appears and says so, while an instance without keys has no section.
  if (!report.instance.ssh_key_ids.empty()) {
    text +=
        section("ssh keys", SSH_KEYS, report.ssh_keys, "(none of the record's keys could be read)");
  }
  if (report.disks) text += section("disks", DISKS, disk_rows(report));

  // The title is printed once, and only if something failed; each problem then follows, scrubbed
  // and indented.
  if (!report.problems.empty()) text += "\ncould not read\n";
  for (const auto& problem : report.problems) text += indent(scrub(problem));
  return text;
}

}  // namespace corveladm::instance_show
