/*
 * Turns what an operator types for an instance, disk, package, SSH key, migration or metadata
 * owner into a record or an id. Each Kind constant pairs a read by full uuid with a function that
 * lists candidates for a name or prefix, and free functions cover the other lookups. Listing
 * instances is the base: the disk search walks each instance that list_instances returns, and the
 * instance search falls back on it when no CN, image or project narrows the scope.
 */
#include "corveladm/resolve/compute.hpp"

#include <algorithm>
#include <set>

#include "corvel-admin-client/compute.hpp"
#include "corveladm/resolve/fleet.hpp"
#include "corveladm/resolve/tenancy.hpp"

namespace corveladm::resolve {
namespace {

using Instances = std::vector<admin::Instance>;

/// Keeps the first record of each id.
template <class T>
void drop_repeats(std::vector<T>& records) {
  // For an id already in the set, insert reports false, so of the ids A, B, A the third record
  // goes. The set is captured by reference because the algorithm may copy the predicate, and the
  // copies must share it.
  std::set<Uuid> seen;
  std::erase_if(records, [&](const T& record) { return !seen.insert(record.id).second; });
}

Result<Instances> instance_candidates(const Client& client, const InstanceScope& scope) {
  const auto paging = guarded("walk", "list instances");

  if (scope.cn || scope.image) {
    auto listing = client.system_instance_list().limit(PAGE_SIZE);
    auto found =
        TRY((scope.cn ? listing.cn(scope.cn) : listing.image(scope.image)).all_items(paging));

    // These listings span tenants, and a name must not reach into a tenant that was not meant.
    std::erase_if(found, [&](const admin::Instance& each) {
      return (scope.tenant && each.tenant_id != scope.tenant) ||
             (scope.project && each.project_id != scope.project);
    });
    return found;
  }
  if (scope.tenant && scope.project) {
    return client.instance_list()
        .limit(PAGE_SIZE)
        .tenant(scope.tenant)
        .project(scope.project)
        .all_items(paging);
  }
  // A project comes only with its tenant, so at most a tenant is left to filter by. With or
  // without one, every CN is asked in turn.
  return list_instances(client, {.tenant = scope.tenant});
}

Result<std::vector<admin::DiskView>> disks_in(const Client& client, const ProjectScope& scope) {
  const auto instances =
      TRY(list_instances(client, {.tenant = scope.tenant, .project = scope.project}));
  return across(instances, [&](const admin::Instance& each) {
    return walk(client.disk_list().instance(each.id), "disks");
  });
}

Result<std::vector<admin::SshKey>> ssh_keys_in(const Client& client, const ProjectScope& scope) {
  auto keys = TRY(across(TRY(tenants_in(client, scope)), [&](Uuid id) {
    return walk(client.ssh_key_list().scope(admin::SshKeyScopeSelector::Tenant).tenant(id),
                "ssh keys");
  }));

  // A key that several tenants can see comes back once for each of them.
  drop_repeats(keys);
  // Sorting by id makes the order independent of which tenant listed a key first.
  std::ranges::sort(keys, {}, &admin::SshKey::id);
  return keys;
}

/// The values of the system listing's `cn` filter that together cover the search.
Result<std::vector<std::optional<Uuid>>> cns_to_ask(const Client& client,
                                                    const InstanceFilter& filter) {
  // With an image and no CN the single entry is empty, so the caller's loop runs once with no CN
  // filter. An empty vector would make it ask nothing.
  if (filter.cn || filter.image) return std::vector<std::optional<Uuid>>{filter.cn};

  std::vector<std::optional<Uuid>> ids;
  for (const auto& each : TRY(all_cns(client))) ids.push_back(each.server_uuid);
  return ids;
}

}  // namespace

// The lambdas capture nothing, which lets them convert to the plain function pointers in Kind and
// lets constinit build the object before any code runs.
constinit const Kind<admin::Instance, InstanceScope> instance{
    .noun = "instance",
    .read = [](const Client& client,
               Uuid id) { return client.instance_view().instance_id(id).send(); },
    .candidates = instance_candidates,
};

constinit const Kind<admin::DiskView> disk{
    .noun = "disk",
    .read = [](const Client& client, Uuid id) { return client.disk_view().disk_id(id).send(); },
    .candidates = disks_in,
};

constinit const Kind<admin::SshKey> ssh_key{
    .noun = "ssh key",
    .read = [](const Client& client, Uuid id) { return client.ssh_key_view().ssh_key(id).send(); },
    .candidates = ssh_keys_in,
};

Result<admin::Package> package(const Client& client, const Ref& ref, const SiloScope& scope) {
  if (const auto& id = ref.id())
    return direct(client.package_view().package_id(*id).send(), "package", *id);

  // "web" asks only for what is on offer, while "web@2" contains '@' and asks for all versions, or
  // one no longer on offer could not be found.
  const bool all_versions = ref.is_prefix() || ref.to_string().contains('@');
  const auto list = [&](Uuid id) {
    return client.silo_package_list()
        .silo_id(id)
        .all_versions(all_versions)
        .send()
        .context("list packages");
  };
  return pick(ref, TRY(across(TRY(silos_in(client, scope)), list, "packages")), "package",
              scope.label());
}

// Goes through the whole lookup, so even a full uuid costs a read, unlike in migration_id.
Result<Uuid> package_id(const Client& client, const Ref& ref, const SiloScope& scope) {
  return TRY(package(client, ref, scope)).id;
}

Result<Uuid> migration_id(const Client& client, const Ref& ref) {
  return id_or_pick(ref, "migration", [&] { return walk(client.migration_list(), "migrations"); });
}

Result<Uuid> meta_scope_id(const Client& client, admin::MetaScope kind, const Ref& owner) {
  switch (kind) {
    case admin::MetaScope::Silo:
      return silo.id(client, owner);
    case admin::MetaScope::Tenant:
      return tenant.id(client, owner);
    case admin::MetaScope::Project:
      // A full uuid comes back with no request, while a name is matched against the projects of
      // the whole fleet.
      return id_or_pick(
          owner, "project", [&] { return project_records_in(client, {}); }, ProjectScope{}.label());
    case admin::MetaScope::Instance:
      return instance.id(client, owner);
  }
  // A new MetaScope value needs a case above, since reaching this line is undefined behaviour.
  std::unreachable();
}

Result<Instances> list_instances(const Client& client, const InstanceFilter& filter) {
  // One guard serves every walk below, so its count runs over all CNs together.
  PageGuard guard("instances");
  const auto filtered = [&](auto listing) {
    return listing.limit(PAGE_SIZE)
        .tenant(filter.tenant)
        .project(filter.project)
        .image(filter.image)
        .state(filter.state);
  };
  if (filter.tenant && filter.project) {
    return filtered(client.instance_list())
        .cn(filter.cn)
        .all_items(guard.paging("/v1/instances list"));
  }

  Instances all;
  auto listing = filtered(client.system_instance_list()).silo(filter.silo);
  for (const auto& id : TRY(cns_to_ask(client, filter))) {
    for (auto& each : TRY(listing.cn(id).all_items(guard.paging("/v1/system/instances list")))) {
      all.push_back(std::move(each));
    }
  }

  // An instance that migrates during the walk shows on two CNs.
  drop_repeats(all);
  return all;
}

}  // namespace corveladm::resolve
