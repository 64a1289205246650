// The compute-node family of the in-memory store, in `ComputeArea`: so far the reads of the
// registration records, the claim-code and poll-token lookups (cn_reads.cpp), registration and
// the node's life (cn_registration.cpp) and the per-node
// memory settings on the placement row (cn_memory.cpp).
#pragma once

#include "corveld-store/contract/compute_node_store.hpp"
#include "corveld-store/mem/frame.hpp"

namespace corvel::store::mem {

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
