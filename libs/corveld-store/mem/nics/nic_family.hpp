// `NicStore` in memory. Its bodies are split by subject: nics.cpp, nic_tags.cpp and dhcp.cpp.
#pragma once

#include "corveld-store/contract/nic_store.hpp"
#include "corveld-store/mem/frame.hpp"

namespace corvel::store::mem {

// Keeps no records of its own: each method runs its body through `frame_`, with `look` for reads
// and `change` for writes, and works on the `Inner` it is given there. Results are handed back as
// values, so a caller holds no pointer into the tables once a call has returned.
class MemNics final : public NicStore {
 public:
  explicit MemNics(Frame& frame) : frame_(frame) {}

  Result<Nic> get_nic(const Uuid& id) override;
  Result<Nic> find_nic_by_ip(IpAddr address) override;
  // The scope chooses one subnet, one instance or one address. `after` is the last id of the
  // previous page, empty for the first page.
  Result<Page<Nic>> list_nics_page(NicListScope scope, std::optional<Uuid> after,
                                   uint64_t limit) override;
  Result<std::vector<Nic>> list_nics_by_subnet(const Uuid& subnet_id) override;
  Result<std::vector<Nic>> list_nics_for_instance(const Uuid& instance_id) override;

  Result<NicTag> create_nic_tag(NewNicTag tag) override;
  Result<NicTag> get_nic_tag(const Uuid& id) override;
  // Ordered by name, whereas the paged form below goes by id, so the two lists may differ in
  // order.
  Result<std::vector<NicTag>> list_nic_tags() override;
  Result<Page<NicTag>> list_nic_tags_page(std::optional<Uuid> after, uint64_t limit) override;
  Result<> delete_nic_tag(const Uuid& id) override;
  Result<> publish_cn_nic_tags(CnNicTagInventory inventory) override;
  Result<std::optional<CnNicTagInventory>> get_cn_nic_tags(const Uuid& cn) override;
  Result<std::vector<CnNicTagInventory>> list_cn_nic_tags() override;
  Result<Page<CnNicTagInventory>> list_cn_nic_tags_page(std::optional<Uuid> after,
                                                        uint64_t limit) override;

  Result<DhcpPool> set_dhcp_pool(const Uuid& vpc_id, NewDhcpPool pool) override;
  Result<std::optional<DhcpPool>> get_dhcp_pool(const Uuid& vpc_id) override;
  Result<> clear_dhcp_pool(const Uuid& vpc_id) override;
  Result<DhcpReservation> create_dhcp_reservation(const Uuid& vpc_id,
                                                  NewDhcpReservation reservation) override;
  // The methods that take a MAC accept any spelling `canonical_mac` understands, and report a
  // malformed one as a conflict rather than as not found.
  Result<DhcpReservation> get_dhcp_reservation(const Uuid& vpc_id, std::string_view mac) override;
  Result<> delete_dhcp_reservation(const Uuid& vpc_id, std::string_view mac) override;
  Result<std::vector<DhcpReservation>> list_dhcp_reservations(const Uuid& vpc_id) override;
  Result<DhcpLease> record_dhcp_lease(DhcpLease lease) override;
  Result<DhcpLease> get_dhcp_lease(const Uuid& vpc_id, std::string_view mac) override;
  Result<> delete_dhcp_lease(const Uuid& vpc_id, std::string_view mac) override;
  Result<std::vector<DhcpLease>> list_dhcp_leases(const Uuid& vpc_id) override;
  Result<std::vector<DhcpLease>> list_all_dhcp_leases() override;
  Result<DhcpLease> find_dhcp_lease_by_mac(std::string_view mac) override;

 private:
  // Held by reference and not owned, so the frame must outlive this object.
  Frame& frame_;
};

}  // namespace corvel::store::mem
