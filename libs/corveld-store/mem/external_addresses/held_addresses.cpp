// Whether the addresses held in an external range allow a new configuration of it: no held
// address may become a gateway, no held address may lose its purpose, and the gateways move only
// while no holder is in use.
#include "corveld-store/mem/external_addresses/external_address_family.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/mem/state/services.hpp"

namespace corvel::store::mem {
namespace {

/// Whether the holder uses its address now; a holder whose record is gone counts as in use.
bool holder_active(const Inner& inner, const AddressHolder& holder) {
  switch (holder.purpose) {
    case AddressPurpose::FloatingIp: {
      const FloatingIp* ip = inner.net->floating_ips.find(holder.id);
      return !ip || ip->attached_to || ip->hosted_cn;
    }
    case AddressPurpose::ExternalIp: {
      const ExternalIp* ip = inner.services->external_ips.find(holder.id);
      return !ip || ip->binding || ip->state == ExternalIpState::Binding ||
             ip->state == ExternalIpState::Bound || ip->state == ExternalIpState::Unbinding;
    }
    default:
      return true;
  }
}

template <class Holders>
Result<> check_held(const Inner& inner, const Subnet& subnet, const Holders& holders,
                    const ExternalSubnetConfiguration& configuration, bool gateways_changed) {
  for (const auto& [address, key] : holders) {
    const IpAddr held(address);
    if (!contains(subnet, held)) continue;
    TRY(configuration.check_address(held));
    auto parsed = holder(key);
    if (!parsed) {
      return Error::of(StoreError{StoreError::Backend{"unrecognized public address holder"}});
    }
    TRY(configuration.check_holder(gateways_changed, parsed->purpose,
                                   holder_active(inner, *parsed)));
  }
  return {};
}

}  // namespace

Result<> check_external_config_holders(const Inner& inner, const Subnet& subnet,
                                       const ExternalSubnetConfiguration& configuration,
                                       bool gateways_changed) {
  const NetArea& net = *inner.net;
  TRY(check_held(inner, subnet, net.public_ipv4_holders, configuration, gateways_changed));
  return check_held(inner, subnet, net.public_ipv6_holders, configuration, gateways_changed);
}

}  // namespace corvel::store::mem
