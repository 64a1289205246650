// Instances and what they are made of: disks, packages, SSH keys, migrations, metadata owners.
#pragma once

#include "corvel-admin-client/types/compute.hpp"
#include "corveladm/resolve/kind.hpp"

namespace corveladm::resolve {

extern const Kind<admin::Instance, InstanceScope> instance;
extern const Kind<admin::DiskView> disk;
extern const Kind<admin::SshKey> ssh_key;

/// A bare name means the version on offer; "name@version" and a prefix may mean any version.
Result<admin::Package> package(const Client& client, const Ref& ref, const SiloScope& scope);
Result<Uuid> package_id(const Client& client, const Ref& ref, const SiloScope& scope);

/// A full uuid is taken on trust: the command's own request finds out whether it exists.
Result<Uuid> migration_id(const Client& client, const Ref& ref);

/// The owner of a metadata layer, looked for in the whole fleet.
Result<Uuid> meta_scope_id(const Client& client, admin::MetaScope kind, const Ref& owner);

/// What is absent filters nothing.
struct InstanceFilter {
  std::optional<Uuid> silo;
  std::optional<Uuid> tenant;
  std::optional<Uuid> project;
  std::optional<Uuid> cn;
  std::optional<Uuid> image;
  std::optional<admin::LifecycleStateKind> state;
};

/// The server refuses to scan the fleet, so without a project, CN or image every CN is asked.
Result<std::vector<admin::Instance>> list_instances(const Client& client,
                                                    const InstanceFilter& filter);

}  // namespace corveladm::resolve
