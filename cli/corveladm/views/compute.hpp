// The table and show layouts of instances and of what belongs to them.
#pragma once

#include "corvel-admin-client/types/compute.hpp"
#include "corvel-cli-core/show.hpp"
#include "corvel-cli-core/view.hpp"
#include "corveladm/resolve/fleet.hpp"

namespace corveladm::views {

/// An instance with readable names for its image and its CN. As JSON it is the instance alone.
struct InstanceRow {
  admin::Instance instance;
  std::optional<std::string> image_label;
  std::optional<std::string> cn_label;
  CORVEL_DESCRIBED;
};

std::vector<InstanceRow> instance_rows(std::vector<admin::Instance> instances,
                                       const resolve::Labels& labels);

/// "running", or "failed (<reason>)".
std::string state_text(const admin::LifecycleState& state);

extern const View<InstanceRow> INSTANCE;
extern const View<admin::DiskView> DISK;
extern const View<admin::Nic> NIC;
extern const View<admin::MigrationRecord> MIGRATION;
extern const View<admin::MetaEntry> META;
extern const View<admin::LegacyVm> LEGACY_VM;

Fields instance_show(const InstanceRow& row);
Fields migration_show(const admin::MigrationRecord& migration);

}  // namespace corveladm::views
