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
#include "corveld-store/compute/cn_placement.hpp"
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
