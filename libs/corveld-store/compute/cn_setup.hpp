// A node's setup: the operator's approval that opens one setup attempt, the node agent's side of
// that attempt (the one hand-over of its bundle, the outcome it reports, and the completion or
// failure that ends it, fenced by the attempt's epoch), and the factory reset that takes a node
// that has served back to awaiting setup. These are the record's own moves; the store looks the
// node up, checks what else holds it, and keeps the indexes.
#pragma once

#include <array>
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

/// What a node setting up collects once: the credential of its bound key and its three ticket
/// keys, in the record's order.
struct KeshSetupBundle {
  std::string credential;
  std::array<TicketKey, 3> ticket_keys{};
  bool operator==(const KeshSetupBundle&) const = default;
};

/// The bundle taken out of the record: the credential leaves it, the keys stay. None unless the
/// node is setting up with its credential still held; refused when a ticket key is missing,
/// whether or not the credential was taken.
Result<std::optional<KeshSetupBundle>> take_setup_bundle(Cn& cn);

/// Refused unless the node is setting up under `epoch`. An approved node is not asked: its setup
/// completed before, and a repeated completion gives it back as it is.
Result<> check_setup_completion(const Cn& cn, const Uuid& epoch);

/// The attempt's end: approved (at `now` unless it was before), seen at `now`, with the
/// credential, error, outcome, progress, deadline and epoch cleared; the bound key, the ticket
/// keys and the stamp stay.
void complete_setup(Cn& cn, Time now);

/// Refused unless the node is setting up under `epoch`: both absent, or both the same.
Result<> check_setup_failure(const Cn& cn, const std::optional<Uuid>& epoch);

/// The node back to awaiting setup, seen at `now`, with `error` as its last setup error and its
/// key, credential, ticket keys, outcome, progress, deadline and epoch cleared; `approved_at` and
/// the stamp stay. The caller revokes the key it was bound to.
void fail_setup(Cn& cn, std::string error, Time now);

/// Refused unless the node is setting up.
Result<> check_setup_outcome(const Cn& cn);

/// Records the node's first reported outcome, with its progress note, seen at `now`; whether it
/// did (a later outcome is dropped and the record left as it is).
bool apply_setup_outcome(Cn& cn, SetupOutcome outcome, Time now);

/// Refused unless the node is approved or disabled.
Result<> check_factory_reset(const Cn& cn);

/// The node back to awaiting setup, with every trace of its last setup and its bound key
/// cleared and `reason` as its last setup error. Its poll token is given up.
void factory_reset(Cn& cn, std::string reason, Time now);

}  // namespace corvel::store
