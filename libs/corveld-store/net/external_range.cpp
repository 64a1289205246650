/*
 * Checks that an external range is consistent in itself and fits its NIC tag. A NAT-gateway range
 * must first have its gateways; then two templates, shared by both address families, test that
 * gateways and reserved addresses lie inside their blocks.
 */
#include "corveld-store/net/external_range.hpp"

#include "corveld-store/base/store_error.hpp"

namespace corvel::store {
namespace {

// Passes when either the block or the gateway is absent, so the need for a gateway has to be
// tested apart from this.
template <class Address>
Result<> gateway_inside(std::string_view family, const std::optional<Cidr>& block,
                        const std::optional<Address>& gateway) {
  if (block && gateway && !block->contains(*gateway)) {
    return conflict("gateway_{} {} is outside {}_block {}", family, gateway->to_string(), family,
                    block->to_string());
  }
  return {};
}

template <class Address>
Result<> reserved_inside(std::string_view family, const std::optional<Cidr>& block,
                         const std::vector<Address>& reserved) {
  if (!block) return {};
  for (const auto& address : reserved) {
    if (!block->contains(address)) {
      return conflict("reserved address {} is outside {}_block {}", address.to_string(), family,
                      block->to_string());
    }
  }
  return {};
}

}  // namespace

// Equality passes: on a tag of 9000, a range MTU of 9000 is accepted and 9001 is refused. A range
// that declares none passes.
Result<> external_range_mtu(std::optional<uint32_t> range_mtu, uint32_t nic_tag_mtu) {
  if (range_mtu && *range_mtu > nic_tag_mtu) {
    return conflict("range mtu {} exceeds the nic tag's {}", *range_mtu, nic_tag_mtu);
  }
  return {};
}

Result<> external_range_purposes(const NewExternalSubnet& range) {
  if (range.purposes.contains(AddressPurpose::Unknown)) {
    return conflict("external range purposes contain an unrecognized value");
  }
  // The need is judged by family: a range with only an ipv4_block needs no IPv6 gateway.
  if (range.purposes.contains(AddressPurpose::NatGateway)) {
    if (range.ipv4_block && !range.gateway_ipv4) {
      return conflict("a nat-gateway range with an ipv4_block needs gateway_ipv4");
    }
    if (range.ipv6_block && !range.gateway_ipv6) {
      return conflict("a nat-gateway range with an ipv6_block needs gateway_ipv6");
    }
  }
  TRY(gateway_inside("ipv4", range.ipv4_block, range.gateway_ipv4));
  TRY(gateway_inside("ipv6", range.ipv6_block, range.gateway_ipv6));
  TRY(reserved_inside("ipv4", range.ipv4_block, range.reserved_ipv4));
  TRY(reserved_inside("ipv6", range.ipv6_block, range.reserved_ipv6));
  return {};
}

}  // namespace corvel::store
