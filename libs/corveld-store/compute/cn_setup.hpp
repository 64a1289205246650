// A node's setup: the operator's approval that opens one setup attempt, and the factory reset
// that takes a node that has served back to awaiting setup. These are the record's own moves;
// the store looks the node up, checks what else holds it, and keeps the indexes.
#pragma once

#include <optional>
#include <string>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/compute/cn.hpp"

namespace corvel::store {

/// How long an approved setup may run before it counts as overdue.
inline constexpr uint64_t CN_SETUP_SECONDS = 2700;

/// What an operator's setup approval hands the node.
struct CnSetupGrant {
  Uuid api_key_id;
  std::string credential;
  TicketKey key_1{};
  TicketKey key_2{};
  TicketKey key_3{};
  ResolvedDiskLayout disk_layout;
  /// Replaces the announced host name when given.
  std::optional<std::string> hostname;
};

/// Refused unless the node awaits setup.
Result<> check_setup_approval(const Cn& cn);

/// The node set up under `grant`: setting up, with the credential, keys and layout, the platform
/// image `enrollment_pi` when it is a valid stamp, a deadline `CN_SETUP_SECONDS` after `now` and
/// the attempt's own `epoch`; the last attempt's error, outcome and progress are cleared.
void approve_for_setup(Cn& cn, CnSetupGrant grant, const std::optional<std::string>& enrollment_pi,
                       Time now, const Uuid& epoch);

/// Refused unless the node is approved or disabled.
Result<> check_factory_reset(const Cn& cn);

/// The node back to awaiting setup, with every trace of its last setup and its bound key
/// cleared and `reason` as its last setup error. Its poll token is given up.
void factory_reset(Cn& cn, std::string reason, Time now);

}  // namespace corvel::store
