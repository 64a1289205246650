// The compute-node family of the in-memory store, in `ComputeArea`: so far the reads of the
// registration records, the claim-code and poll-token lookups (cn_reads.cpp), registration and
// the node's life (cn_registration.cpp), its removal (cn_removal.cpp), the enrolment windows
// (cn_windows.cpp), the agent's announcement, refresh and credential handover (cn_enrolment.cpp),
// the agent's side of a setup attempt (cn_kesh_setup.cpp), its setup approval, factory reset and
// settings (cn_setup.cpp) and the per-node memory settings on the placement row (cn_memory.cpp).
#pragma once

#include "corveld-store/contract/compute_node_store.hpp"
#include "corveld-store/ledger/metering_records.hpp"
#include "corveld-store/mem/frame.hpp"
#include "corveld-store/mem/state/compute.hpp"

namespace corvel::store::mem {

/// Ends the node's open metering interval with the earliest start, if it has one, at `now`.
void close_cn_metering_expectation(Inner& inner, const Uuid& server_uuid, Time now,
                                   MeteringExpectationTransition by);

/// Refused while an instance is placed on the node or a reservation names it.
Result<> check_cn_unoccupied(const ComputeArea& compute, const Uuid& server_uuid);

class MemComputeNodes final : public ComputeNodeStore {
 public:
  explicit MemComputeNodes(Frame& frame) : frame_(frame) {}

  Result<Cn> register_cn(const Uuid& server_uuid, std::string hostname,
                         std::optional<Ipv4Addr> admin_ip, record::Value sysinfo,
                         Time now) override;
  Result<Cn> approve_cn(const Uuid& server_uuid, const Uuid& api_key_id, std::string credential,
                        TicketKey key_1, TicketKey key_2, TicketKey key_3, Time now) override;
  Result<Cn> disable_cn(const Uuid& server_uuid) override;
  Result<Cn> set_cn_role(const Uuid& server_uuid, CnRole role) override;
  Result<> update_cn_status(const Uuid& server_uuid, record::Value status, Time now) override;
  Result<Page<Cn>> list_cns_page(const std::optional<Uuid>& after, uint64_t limit) override;
  Result<> delete_cn(const Uuid& server_uuid, const std::vector<std::string>& macs) override;

  Result<std::optional<KeshEnrollWindow>> get_kesh_enroll_window() override;
  Result<> open_kesh_enroll_window(KeshEnrollWindow window) override;
  Result<> close_kesh_enroll_window() override;
  Result<std::optional<AutoApproveWindow>> get_auto_approve_window() override;
  Result<> open_auto_approve_window(AutoApproveWindow window) override;
  Result<> close_auto_approve_window() override;
  Result<bool> try_consume_auto_approve_slot(Time now) override;

  Result<std::optional<Cn>> announce_cn_via_kesh(const Uuid& server_uuid, std::string hostname,
                                                 std::optional<Ipv4Addr> admin_ip,
                                                 record::Value sysinfo, Time now) override;
  Result<Cn> refresh_cn_registration(const Uuid& server_uuid, CnRefresh refresh, Time now) override;
  Result<std::optional<std::string>> consume_cn_pending_credential(
      std::string_view poll_token) override;

  Result<std::optional<KeshSetupBundle>> consume_kesh_setup_bundle(
      const Uuid& server_uuid) override;
  Result<Cn> record_setup_outcome(const Uuid& server_uuid, SetupOutcome outcome, Time now) override;
  Result<std::optional<SetupOutcome>> take_setup_outcome(const Uuid& server_uuid) override;
  Result<Cn> complete_kesh_setup(const Uuid& server_uuid, Time now, const Uuid& epoch,
                                 const std::vector<std::string>& macs) override;
  Result<Cn> fail_kesh_setup(const Uuid& server_uuid, std::string error, Time now,
                             const std::optional<Uuid>& epoch) override;

  Result<Cn> approve_cn_for_setup(const Uuid& server_uuid, CnSetupGrant grant, Time now) override;
  Result<Cn> reset_cn_for_setup(const Uuid& server_uuid, std::string reason, Time now) override;
  Result<Cn> set_cn_root_password(const Uuid& server_uuid,
                                  std::optional<std::string> root_shadow) override;
  Result<> set_cn_console_endpoint(const Uuid& server_uuid, std::optional<uint16_t> port,
                                   std::optional<TicketKey> key) override;
  Result<> update_cn_last_seen(const Uuid& server_uuid, Time now) override;

  Result<std::optional<Cn>> get_cn(const Uuid& server_uuid) override;
  Result<std::vector<Cn>> list_cns(const std::optional<CnState>& state) override;
  Result<std::optional<Cn>> get_cn_by_claim_code(std::string_view code) override;
  Result<std::optional<Cn>> get_cn_by_poll_token(std::string_view token) override;

  Result<CnPlacement> set_cn_reservoir(const Uuid& server_uuid, std::optional<bool> enabled,
                                       std::optional<float> percent, Time now,
                                       std::string updated_by) override;
  Result<std::pair<std::optional<float>, CnPlacement>> set_cn_ram_overcommit(
      const Uuid& server_uuid, std::optional<float> ratio, Time now,
      std::string updated_by) override;

 private:
  Frame& frame_;
};

}  // namespace corvel::store::mem
