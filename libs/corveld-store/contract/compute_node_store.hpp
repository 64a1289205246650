// The compute nodes of the data center: their registration records, the lookups an enrolling
// node's secrets resolve, and the per-node settings of memory placement.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/value.hpp"
#include "corveld-store/compute/cn.hpp"
#include "corveld-store/compute/cn_enrolment.hpp"
#include "corveld-store/compute/cn_placement.hpp"
#include "corveld-store/compute/cn_setup.hpp"
#include "corveld-store/compute/enrolment_windows.hpp"
#include "corveld-store/contract/page.hpp"

namespace corvel::store {

class ComputeNodeStore {
 public:
  virtual ~ComputeNodeStore();

  // Registration and the node's life.

  /// An agent's anonymous registration: a new node is pending with a claim code (approved
  /// instead while an auto-approve window is open), a pending or disabled one starts pending
  /// again with fresh codes; the secrets of `sysinfo` are dropped.
  virtual Result<Cn> register_cn(const Uuid& server_uuid, std::string hostname,
                                 std::optional<Ipv4Addr> admin_ip, record::Value sysinfo,
                                 Time now) = 0;
  /// Approves the node with the API key bound to it, the agent's credential (held until the
  /// agent collects it) and its three ticket keys.
  virtual Result<Cn> approve_cn(const Uuid& server_uuid, const Uuid& api_key_id,
                                std::string credential, TicketKey key_1, TicketKey key_2,
                                TicketKey key_3, Time now) = 0;
  /// Disables the node in any state and ends its open metering interval.
  virtual Result<Cn> disable_cn(const Uuid& server_uuid) = 0;
  virtual Result<Cn> set_cn_role(const Uuid& server_uuid, CnRole role) = 0;
  /// The status the agent published, kept as reported.
  virtual Result<> update_cn_status(const Uuid& server_uuid, record::Value status, Time now) = 0;
  virtual Result<Page<Cn>> list_cns_page(const std::optional<Uuid>& after, uint64_t limit) = 0;
  /// Removes a pending, disabled or awaiting node with nothing placed or reserved on it, and
  /// everything kept for it: its key, codes, placement rows, NIC tags and legacy VMs. Its boot
  /// records (bound to it, or unbound under one of `macs`) are decommissioned and its open
  /// metering interval closed. A node that does not exist is removed already.
  virtual Result<> delete_cn(const Uuid& server_uuid, const std::vector<std::string>& macs) = 0;

  // The enrolment windows, which are kept exactly as given; an expired window stays until a
  // spending or a close removes it.

  virtual Result<std::optional<KeshEnrollWindow>> get_kesh_enroll_window() = 0;
  virtual Result<> open_kesh_enroll_window(KeshEnrollWindow window) = 0;
  virtual Result<> close_kesh_enroll_window() = 0;
  virtual Result<std::optional<AutoApproveWindow>> get_auto_approve_window() = 0;
  virtual Result<> open_auto_approve_window(AutoApproveWindow window) = 0;
  virtual Result<> close_auto_approve_window() = 0;
  /// Whether the auto-approve window grants a slot at `now`, spending it.
  virtual Result<bool> try_consume_auto_approve_slot(Time now) = 0;

  // The node agent's side of enrolment.

  /// A node's announcement over the boot bus: a known node is refreshed; an unknown one is
  /// made, awaiting setup, when the boot policy enrols on its own or the kesh enrolment window
  /// grants a slot, and is none otherwise. The secrets of `sysinfo` are dropped.
  virtual Result<std::optional<Cn>> announce_cn_via_kesh(const Uuid& server_uuid,
                                                         std::string hostname,
                                                         std::optional<Ipv4Addr> admin_ip,
                                                         record::Value sysinfo, Time now) = 0;
  /// The bound agent's refresh of an approved node's registration, which completes the setup
  /// of a node setting up once its credential has been handed over.
  virtual Result<Cn> refresh_cn_registration(const Uuid& server_uuid, CnRefresh refresh,
                                             Time now) = 0;
  /// Hands the node's pending credential to the holder of its poll token, once.
  virtual Result<std::optional<std::string>> consume_cn_pending_credential(
      std::string_view poll_token) = 0;

  // The node agent's side of a setup attempt, fenced by the attempt's epoch.

  /// Hands the credential and ticket keys of a node setting up over, once: later calls, and
  /// calls for a node in another state, get none.
  virtual Result<std::optional<KeshSetupBundle>> consume_kesh_setup_bundle(
      const Uuid& server_uuid) = 0;
  /// Records the first install outcome the node reports while setting up; a later one is
  /// dropped and the record given back as it is.
  virtual Result<Cn> record_setup_outcome(const Uuid& server_uuid, SetupOutcome outcome,
                                          Time now) = 0;
  /// The outcome recorded for the current attempt, if any.
  virtual Result<std::optional<SetupOutcome>> take_setup_outcome(const Uuid& server_uuid) = 0;
  /// Approves the node setting up under `epoch`, binding the enrolling boot records of `macs` to
  /// it when its platform image is pinned. A node approved already is given back as it is.
  /// Replaces the revision stamp before it may refuse.
  virtual Result<Cn> complete_kesh_setup(const Uuid& server_uuid, Time now, const Uuid& epoch,
                                         const std::vector<std::string>& macs) = 0;
  /// Sends the node setting up under `epoch` back to awaiting setup with `error`, revoking the
  /// key bound to it.
  virtual Result<Cn> fail_kesh_setup(const Uuid& server_uuid, std::string error, Time now,
                                     const std::optional<Uuid>& epoch) = 0;

  // Setup and the node's settings.

  /// The operator's approval to set up a node awaiting setup: it sets up under `grant`, pinned
  /// to the boot policy's enrolment image, with a fresh epoch and a deadline.
  virtual Result<Cn> approve_cn_for_setup(const Uuid& server_uuid, CnSetupGrant grant,
                                          Time now) = 0;
  /// Takes an approved or disabled node with nothing placed or reserved on it back to awaiting
  /// setup: its key is revoked, its codes no longer lead to it, and its enrolled boot records
  /// return to enrolling. The record's poll token is cleared rather than kept beside an index
  /// that drops it: the token index files each record's own token, so a kept text would lead to
  /// the node again once the record is stored after a later approval, where the old token must
  /// find nothing for good. Nothing reads a reset node's token; its next registration draws one.
  virtual Result<Cn> reset_cn_for_setup(const Uuid& server_uuid, std::string reason, Time now) = 0;
  /// The crypt hash of the node's root password (none clears it), stored as given.
  virtual Result<Cn> set_cn_root_password(const Uuid& server_uuid,
                                          std::optional<std::string> root_shadow) = 0;
  virtual Result<> set_cn_console_endpoint(const Uuid& server_uuid, std::optional<uint16_t> port,
                                           std::optional<TicketKey> key) = 0;
  virtual Result<> update_cn_last_seen(const Uuid& server_uuid, Time now) = 0;

  // Reads.

  virtual Result<std::optional<Cn>> get_cn(const Uuid& server_uuid) = 0;
  /// Every node, or those in one state.
  virtual Result<std::vector<Cn>> list_cns(const std::optional<CnState>& state) = 0;

  /// The pending node whose claim code this is, exactly as it was handed out, while the code has
  /// not expired.
  virtual Result<std::optional<Cn>> get_cn_by_claim_code(std::string_view code) = 0;
  /// The node whose poll token this is, in any state.
  virtual Result<std::optional<Cn>> get_cn_by_poll_token(std::string_view token) = 0;

  /// The node's memory reservoir switch and floor (none inherits the cluster's), on its placement
  /// row, made fresh when it has none.
  virtual Result<CnPlacement> set_cn_reservoir(const Uuid& server_uuid, std::optional<bool> enabled,
                                               std::optional<float> percent, Time now,
                                               std::string updated_by) = 0;
  /// The node's RAM overcommit ratio (none inherits the cluster's): the ratio it replaced and
  /// the row as stored.
  virtual Result<std::pair<std::optional<float>, CnPlacement>> set_cn_ram_overcommit(
      const Uuid& server_uuid, std::optional<float> ratio, Time now, std::string updated_by) = 0;
};

}  // namespace corvel::store
