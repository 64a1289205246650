/*
 * Assembles the spec a genesis zone starts from. The control network settings go into one primary
 * NIC, and that NIC and the plan's optional resolver are attached to the spec last.
 */
#include "corveladm/setup/base_spec.hpp"

namespace corveladm::setup {

store::InfraZoneSpec base_spec(const Plan& plan, store::InfraZoneKind kind, std::string alias,
                               const corvel::channel::ImageEntry& image, std::string ip,
                               uint64_t ram_gb, uint64_t quota_gb) {
  store::InfraZoneNic nic{.interface = "net0",
                          .nic_tag = plan.control_nic_tag,
                          .ip = std::move(ip),
                          .netmask = plan.control_netmask,
                          .gateway = plan.control_gateway,
                          .vlan_id = 0,
                          .mtu = 1500,
                          .primary = true};
  // Memory arrives in GB and is stored in MB, so a ram_gb of 16 becomes 16384, while the quota
  // stays in GB.
  store::InfraZoneSpec spec{.zone_uuid = Uuid::random(),
                            .kind = kind,
                            .alias = std::move(alias),
                            .image_uuid = image.uuid,
                            .ram_mb = ram_gb * 1024,
                            .cpu_cap = 200,
                            .quota_gb = quota_gb,
                            .delegate_dataset = true};
  spec.nics.push_back(std::move(nic));
  // A plan without a resolver adds no entry, rather than an empty one.
  if (plan.resolver) spec.resolvers.push_back(*plan.resolver);
  return spec;
}

}  // namespace corveladm::setup
