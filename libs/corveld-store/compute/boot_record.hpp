// The boot identity of one admin-network MAC: where it stands in its enrolment, which compute node
// it is bound to, and what it boots with. A bonded node has one record, under its first member.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corveld-store/net/boot_networking.hpp"

namespace corvel::store {

enum class BootState { Discovered, Enrolling, Enrolled, Decommissioned };
CORVEL_DESCRIBED_ENUM(BootState);

/// A per-node override, apart from the record's state.
enum class BootMode { Normal, Rescue };
CORVEL_DESCRIBED_ENUM(BootMode);

/// Where a node was seen when its MAC was discovered.
struct BootProvenance {
  std::optional<std::string> rack;
  std::optional<std::string> port;
  std::optional<std::string> service_tag;
  CORVEL_DESCRIBED;
};

struct BootRecord {
  /// Canonical, as `canonical_mac` writes it; the record's key.
  std::string mac;
  BootState state = BootState::Discovered;
  std::optional<Uuid> server_uuid;
  std::optional<std::string> assigned_pi;
  std::vector<std::string> kernel_args;
  std::optional<NetworkingSpec> networking;
  std::optional<Ipv4Addr> address;
  BootMode boot_mode = BootMode::Normal;
  Time discovered_at;
  std::optional<std::string> rack;
  std::optional<std::string> port;
  std::optional<std::string> service_tag;
  std::optional<Time> last_boot_at;
  std::optional<std::string> last_pi_booted;
  /// Filled only into the reply to the booter's per-MAC fetch; never stored, never listed.
  std::optional<std::string> root_shadow;
  CORVEL_DESCRIBED;
};

/// An operator's change of a boot record: a given field replaces, an absent or null one leaves
/// the record's value, and nothing can be cleared.
struct BootRecordUpdate {
  std::optional<std::string> assigned_pi;
  std::optional<std::vector<std::string>> kernel_args;
  std::optional<NetworkingSpec> networking;
  std::optional<Ipv4Addr> address;
  /// Binds the MAC and moves the record from `enrolling` to `enrolled` in one change.
  std::optional<Uuid> server_uuid;
  CORVEL_DESCRIBED;
};

/// A platform-image stamp that a record may carry: none, or a valid one.
Result<> check_pi_stamp(const std::optional<std::string>& stamp);

/// The checks of an update that need no record: no nil server uuid, a valid stamp.
Result<> check_boot_update(const BootRecordUpdate& update);

/// The update applied to the record: a server uuid binds an enrolling record and enrolls it
/// (refused when `bound_mac`, the MAC that holds the uuid now, is another), a decommissioned
/// record takes no other update, and each given field replaces the record's. A refusal leaves
/// the record as it was.
Result<> apply_boot_update(BootRecord& record, const BootRecordUpdate& update,
                           const std::string* bound_mac);

/// A first discovery report's record of `mac` (the node's boot identity).
BootRecord discovered_boot_record(std::string mac, const BootProvenance& provenance, Time now);
/// A later report refreshes the provenance it carries, nothing else.
void refresh_provenance(BootRecord& record, const BootProvenance& provenance);

/// An operator's authorisation: a discovered record starts enrolling, an enrolling one stays.
Result<> authorize_boot(BootRecord& record);
/// A completed setup's binding: an enrolling record is enrolled to `server`, to boot `pi` next;
/// whether it was (a record in any other state is left as it is).
bool enroll_for_server(BootRecord& record, const Uuid& server, const std::string& pi);
/// A decommissioned record returns to discovered without its server; a discovered one stays.
/// The caller drops the server's index entry first.
Result<> reactivate_boot(BootRecord& record);

}  // namespace corvel::store
