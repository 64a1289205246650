/*
 * Lays out silos, tenants, projects, packages and keys for the terminal. A column pairs a member
 * of a record, or a small function of the record, with a column name and, where one is given, a
 * formatter such as short_id or age_now. A View joins an array of columns to two comma-separated
 * lists of column names, the usual one and the long one, and to a sort key. A column renamed in an
 * array must therefore be renamed in those strings too. The show functions turn a single silo or
 * tenant into named fields instead.
 */
#include "corveladm/views/tenancy.hpp"

namespace corveladm::views {

using admin::ApiKeyView;
using admin::Package;
using admin::Project;
using admin::Silo;
using admin::SshKey;
using admin::Tenant;

// One member may feed two columns: id gives a short form for narrow tables and the full form for
// the long list, and created_at gives both an age and a time.
constexpr Column SILO_COLUMNS[] = {
    column<&Silo::id, short_id>("shortid"),
    column<&Silo::id>("id"),
    column<&Silo::name>("name"),
    column<&Silo::description, unless_empty>("description"),
    column<&Silo::default_tenant_id, short_id>("default_tenant"),
    column<&Silo::default_tenant_id>("default_tenant_id"),
    column<&Silo::created_at, age_now>("age"),
    column<&Silo::created_at>("created_at"),
};
// constinit makes the compiler reject this definition if it would need code to run at startup, so
// the view can be read from another static initialiser whatever the order of initialisation.
constinit const View<Silo> SILO{
    {.default_list = "shortid,name,default_tenant,age",
     .long_list = "id,name,description,default_tenant_id,created_at",
     .default_sort = "name"},
    SILO_COLUMNS,
};

// Uses the same keys, in the same order, as the long list of SILO. The description goes in as it
// stands, while the table passes it through unless_empty.
Fields silo_show(const Silo& silo) {
  return {
      {"id", silo.id},
      {"name", silo.name},
      {"description", silo.description},
      {"default_tenant_id", silo.default_tenant_id},
      {"created_at", silo.created_at},
  };
}

// The silo and the storage cluster come in a short and a full form under different names. The
// workspace id has the full form alone, and appears in the long list but not in the default one.
constexpr Column TENANT_COLUMNS[] = {
    column<&Tenant::id, short_id>("shortid"),
    column<&Tenant::id>("id"),
    column<&Tenant::name>("name"),
    column<&Tenant::description, unless_empty>("description"),
    column<&Tenant::silo_id, short_id>("silo"),
    column<&Tenant::silo_id>("silo_id"),
    column<&Tenant::storage_cluster_id, short_id>("storage"),
    column<&Tenant::storage_cluster_id>("storage_cluster_id"),
    column<&Tenant::storage_workspace_id>("storage_workspace_id"),
    column<&Tenant::created_at, age_now>("age"),
    column<&Tenant::created_at>("created_at"),
};
constinit const View<Tenant> TENANT{
    {.default_list = "shortid,name,silo,storage,age",
     .long_list = "id,name,description,silo_id,storage_cluster_id,storage_workspace_id,created_at",
     .default_sort = "name"},
    TENANT_COLUMNS,
};

// Follows the long list of TENANT key for key. Nothing ties the two together, so a new field has
// to be added to both by hand.
Fields tenant_show(const Tenant& tenant) {
  return {
      {"id", tenant.id},
      {"name", tenant.name},
      {"description", tenant.description},
      {"silo_id", tenant.silo_id},
      {"storage_cluster_id", tenant.storage_cluster_id},
      {"storage_workspace_id", tenant.storage_workspace_id},
      {"created_at", tenant.created_at},
  };
}

constexpr Column PROJECT_COLUMNS[] = {
    column<&Project::id, short_id>("shortid"),
    column<&Project::id>("id"),
    column<&Project::name>("name"),
    column<&Project::description, unless_empty>("description"),
    column<&Project::tenant_id, short_id>("tenant"),
    column<&Project::tenant_id>("tenant_id"),
    column<&Project::created_at, age_now>("age"),
    column<&Project::created_at>("created_at"),
};
constinit const View<Project> PROJECT{
    {.default_list = "shortid,name,tenant,age",
     .long_list = "id,name,description,tenant_id,created_at",
     .default_sort = "name"},
    PROJECT_COLUMNS,
};

// Numbers are set to the right so that their digits line up. Both lists show memory and disk
// through human_bytes, as no column here gives the raw byte count. The class column joins two
// members, so "a" and "b" become "a/b".
constexpr Column PACKAGE_COLUMNS[] = {
    column<&Package::id, short_id>("shortid"),
    column<&Package::id>("id"),
    column<&Package::name>("name"),
    column<&Package::version>("version").right(),
    column<&Package::cpu>("cpu").right(),
    column<&Package::memory_bytes, human_bytes>("memory").right(),
    column<&Package::disk_bytes, human_bytes>("disk").right(),
    column<[](const Package& p) { return fmt::format("{}/{}", p.cpu_class, p.disk_class); }>(
        "class"),
    column<&Package::kind>("kind"),
    column<[](const Package& p) { return store::format_traits(p.traits); }>("traits"),
    column<&Package::cpu_class>("cpu_class"),
    column<&Package::disk_class>("disk_class"),
    column<&Package::group>("group"),
    column<&Package::active, yes_no>("active"),
    column<&Package::silo_id>("silo_id"),
    column<&Package::created_at>("created_at"),
};
// The default list saves room with the joined class column, where the long list names cpu_class
// and disk_class separately.
constinit const View<Package> PACKAGE{
    {.default_list = "shortid,name,version,kind,cpu,memory,disk,class,traits,active",
     .long_list = "id,name,version,cpu,memory,disk,cpu_class,disk_class,kind,traits,group,active,"
                  "silo_id,created_at",
     .default_sort = "name"},
    PACKAGE_COLUMNS,
};

// bound_to_cn has a single column, so the long list shows its short form too.
constexpr Column API_KEY_COLUMNS[] = {
    column<&ApiKeyView::id, short_id>("shortid"),
    column<&ApiKeyView::id>("id"),
    column<&ApiKeyView::description>("description"),
    column<&ApiKeyView::scope>("scope"),
    column<&ApiKeyView::user_id>("user_id"),
    column<&ApiKeyView::bound_to_cn, short_id>("bound_to_cn"),
    column<&ApiKeyView::created_at, age_now>("age"),
    column<&ApiKeyView::created_at>("created_at"),
};
// The sort key is created_at, which the default list leaves out: a sort column need not be among
// those shown.
constinit const View<ApiKeyView> API_KEY{
    {.default_list = "shortid,description,scope,bound_to_cn,age",
     .long_list = "id,description,scope,user_id,bound_to_cn,created_at",
     .default_sort = "-created_at"},
    API_KEY_COLUMNS,
};

constexpr Column SSH_KEY_COLUMNS[] = {
    column<&SshKey::id>("id"),
    column<&SshKey::id, short_id>("shortid"),
    column<&SshKey::fingerprint>("fingerprint"),
    column<&SshKey::name>("name"),
    column<&SshKey::scope>("scope"),
    column<&SshKey::created_at>("created_at"),
};
constinit const View<SshKey> SSH_KEY{
    {.default_list = "fingerprint,name",
     .long_list = "id,fingerprint,name,scope,created_at",
     .default_sort = "name"},
    SSH_KEY_COLUMNS,
};

}  // namespace corveladm::views
