// A compute node's registration: the stored record `Cn`, which also holds the node's credentials
// while they are handed out, and `CnView`, the wire-safe form in which it leaves the control
// plane. The view keeps sixteen fields, shows the claim code for reading, and strips the secrets
// of the two documents the agent reported; no credential reaches it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/error.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/value.hpp"
#include "corveld-disk-layout/types.hpp"

namespace corvel::store {

enum class CnState { Pending, Approved, Disabled, AwaitingSetup, SettingUp };
CORVEL_DESCRIBED_ENUM(CnState);

enum class CnRole { Tenant, Edge, Both };
CORVEL_DESCRIBED_ENUM(CnRole);

/// Held by the volume registry alone.
enum class CnDorvablockRole { Storage, Compute };
CORVEL_DESCRIBED_ENUM(CnDorvablockRole);

/// The pool layout recorded when an operator approves a node's setup: the confirmed choice with
/// every number the layout rules picked pinned, so that the node builds exactly what was shown.
struct ResolvedDiskLayout {
  corveld_disk_layout::types::LayoutKind layout = corveld_disk_layout::types::LayoutKind::Single;
  uint32_t width = 1;
  uint32_t spares = 0;
  std::vector<std::string> exclude;
  bool cache = true;
  /// "lz4", "zstd" or "off"; none is the pool's default.
  std::optional<std::string> compress;
  CORVEL_DESCRIBED;

  /// The realized layout's keyword, width and spares, with the choice's exclusions, cache and
  /// compression.
  static ResolvedDiskLayout resolve(const corveld_disk_layout::types::DiskLayoutChoice& choice,
                                    const corveld_disk_layout::types::ProposedLayout& realized);
};

/// The install outcome that a node reports at the end of its setup.
struct SetupOutcome {
  bool succeeded = false;
  std::optional<std::string> detail;
  CORVEL_DESCRIBED;
};

using TicketKey = std::array<uint8_t, 32>;

struct Cn {
  Uuid server_uuid;
  std::string hostname;
  std::optional<Ipv4Addr> admin_ip;
  CnState state = CnState::Pending;
  CnRole role = CnRole::Tenant;
  Time registered_at;
  std::optional<Time> approved_at;
  std::optional<Time> last_seen;
  /// Stored already scrubbed of its secrets.
  record::Value sysinfo;
  std::optional<std::string> claim_code;
  std::optional<Time> claim_code_expires_at;
  std::string poll_token;
  std::optional<Uuid> bound_api_key_id;
  /// The agent's credential in plain text, held from approval until the node collects it once.
  std::optional<std::string> pending_credential;
  std::optional<TicketKey> ticket_key_1;
  std::optional<TicketKey> ticket_key_2;
  std::optional<TicketKey> ticket_key_3;
  /// Kept as reported; the view scrubs it.
  std::optional<record::Value> last_status;
  std::optional<std::string> last_setup_error;
  std::optional<std::string> setup_progress;
  std::optional<ResolvedDiskLayout> disk_layout;
  std::optional<std::string> setup_pi;
  /// The crypt hash of the node's root password, which the booter hands it at the next netboot.
  std::optional<std::string> root_shadow;
  std::optional<SetupOutcome> setup_outcome;
  std::optional<Time> setup_deadline;
  std::optional<Uuid> setup_epoch;
  std::optional<uint16_t> console_port;
  std::optional<TicketKey> console_key;
  CORVEL_DESCRIBED;
};

/// The name of a node's state in the store's refusals: "Pending", "AwaitingSetup", ...
std::string_view cn_state_name(CnState state);

/// Whether a claim code of the node still approves it at `now`: it is pending and its code has
/// not expired.
bool claim_code_open(const Cn& cn, Time now);

/// A claim code or poll token that another node holds.
Error cn_code_taken();

struct CnView {
  Uuid server_uuid;
  std::string hostname;
  std::optional<Ipv4Addr> admin_ip;
  CnState state = CnState::Pending;
  CnRole role = CnRole::Tenant;
  Time registered_at;
  std::optional<Time> approved_at;
  std::optional<Time> last_seen;
  record::Value sysinfo;
  /// Three characters, a hyphen and three more (such as "K7Q-4MX"); none once approved or expired.
  std::optional<std::string> claim_code;
  std::optional<Time> claim_code_expires_at;
  std::optional<Uuid> bound_api_key_id;
  std::optional<record::Value> last_status;
  std::optional<std::string> last_setup_error;
  std::optional<std::string> setup_progress;
  std::optional<ResolvedDiskLayout> disk_layout;
  CORVEL_DESCRIBED;

  /// Takes the record over: its documents move into the view and are scrubbed there.
  static CnView from(Cn cn);
};

/// The refusal of an anonymous registration of a node past pending or disabled.
Result<> check_reregistration(const Cn& existing);

}  // namespace corvel::store
