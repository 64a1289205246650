// What one approved install hands the storage phase: the machine-specific values fixed when the
// plan was approved. Held in memory only, so a run resumed after the restart has none.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/file.hpp"
#include "corvel-base/result.hpp"
#include "corvel-config-core/answers/answers.hpp"
#include "corvel-config-core/facts/facts.hpp"
#include "corvel-config-core/plan/plan.hpp"
#include "corvel-setupd/service/network/admin_nic.hpp"
#include "corvel-setupd/service/storage/root_password.hpp"

namespace corvel::setupd::storage {

struct HostInputs {
  RootPassword root_password;
  std::optional<uint64_t> memory_mib;
  std::optional<config::StoragePlan> storage;
  std::vector<admin_nic::NicTag> nic_tags;
  std::vector<std::string> time_servers;
  std::array<std::string, 2> resolvers;
  admin_nic::NicLink admin_link;
  /// The server UUID that the installer gave a machine whose firmware has none.
  std::optional<std::string> assigned_server_uuid;
  std::optional<std::string> hostname;
  std::optional<config::PlannedAddress> admin_address;
};

/// The inputs of an install of `plan` on this machine, reached on `admin_nic_mac` when one is
/// named, with the server UUID kept in its state directory. Fails, with a sentence for the
/// operator, when the admin link or the NIC tags cannot be chosen.
Result<HostInputs> host_inputs(const config::Answers& answers, const config::Plan& plan,
                               const config::Facts& facts, RootPassword root_password,
                               const std::optional<std::string>& admin_nic_mac,
                               std::optional<std::string> assigned_server_uuid);

}  // namespace corvel::setupd::storage
