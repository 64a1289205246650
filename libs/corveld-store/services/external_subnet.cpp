/*
 * Checks changes to an external subnet's purposes and gateways, and fills gaps in a subnet
 * projected from the genesis answers. A change is tested against the subnet as a whole by
 * `validate`, then against single held addresses by the two `check_` methods, whose purpose
 * argument `holder` can read from a stored key. The fill keeps the subnet as it was beside the
 * completed one, runs the same `validate` when something was filled, and describes both sides for
 * the audit record.
 */
#include "corveld-store/services/external_subnet.hpp"

#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/net/external_range.hpp"

namespace corvel::store {

CORVEL_RECORD(ExternalSubnetConfiguration, deny_unknown, FIELD(purposes),
              FIELD(gateway_ipv4).required(), FIELD(gateway_ipv6).required());

namespace {

// Matched literally to recognize a projected subnet; one whose description has been edited is no
// longer filled.
constexpr std::string_view PROJECTED_DESCRIPTION = "projected from genesis answers";
// All three holder prefixes, `nat_gateway`, `floating_ip` and `external_ip`, are 11 bytes long,
// which is what lets `holder` split at a fixed place. A prefix of another length would need a
// different split.
constexpr size_t PURPOSE_KEY_BYTES = 11;

}  // namespace

Result<> ExternalSubnetConfiguration::validate(const Subnet& subnet) const {
  if ((gateway_ipv4 && !subnet.ipv4_block) || (gateway_ipv6 && !subnet.ipv6_block)) {
    return conflict("gateway requires a matching address-family block");
  }
  // The tag is optional on a stored subnet but needed for the creation request, which dereferences
  // it below.
  if (!subnet.nic_tag) return Error::of(StoreError{StoreError::NotFound{}});
  // Purposes and gateways come from this configuration and everything else from the stored subnet,
  // so the creation check judges the subnet as it would look after the change.
  const NewExternalSubnet anew{.name = subnet.name,
                               .description = subnet.description,
                               .ipv4_block = subnet.ipv4_block,
                               .ipv6_block = subnet.ipv6_block,
                               .nic_tag = *subnet.nic_tag,
                               .vlan_id = subnet.vlan_id,
                               .provision_start_ipv4 = subnet.provision_start_ipv4,
                               .provision_end_ipv4 = subnet.provision_end_ipv4,
                               .provision_start_ipv6 = subnet.provision_start_ipv6,
                               .provision_end_ipv6 = subnet.provision_end_ipv6,
                               .owner_silos = subnet.owner_silos,
                               .purposes = purposes,
                               .gateway_ipv4 = gateway_ipv4,
                               .gateway_ipv6 = gateway_ipv6,
                               .gateway_mac = subnet.gateway_mac,
                               .reserved_ipv4 = subnet.reserved_ipv4,
                               .reserved_ipv6 = subnet.reserved_ipv6,
                               .mtu = subnet.mtu,
                               .resolvers = subnet.resolvers};
  return external_range_purposes(anew);
}

Result<> ExternalSubnetConfiguration::check_address(const IpAddr& held) const {
  // Only the gateway of the address's own family is compared, and an unset gateway equals no
  // address.
  const bool gateway = held.is_v4() ? held.v4() == gateway_ipv4 : held.v6() == gateway_ipv6;
  if (gateway) return conflict("gateway address is already held by a resource");
  return {};
}

Result<> ExternalSubnetConfiguration::check_holder(bool gateways_changed, AddressPurpose purpose,
                                                   bool holder_active) const {
  // Applies to inactive holders too: a purpose can't go while an address is held for it, whereas a
  // gateway change is stopped only by an active holder.
  if (!purposes.contains(purpose)) {
    return conflict("cannot remove purpose {} while addresses are held", purpose_key(purpose));
  }
  if (gateways_changed && holder_active) {
    return conflict(
        "withdraw active address consumers before changing gateways or the gateway MAC");
  }
  return {};
}

Result<AddressHolder> holder(std::string_view key) {
  const auto unrecognized = [] {
    return Error::of(StoreError{StoreError::Backend{"unrecognized public address holder"}});
  };
  // The first colon must stand at index 11; a key without one fails as well. This also guarantees
  // at least 12 bytes, so both `substr` calls stay in range. In `external_ip:` followed by a uuid,
  // the uuid starts at index 12.
  if (key.find(':') != PURPOSE_KEY_BYTES) return unrecognized();
  const auto prefix = key.substr(0, PURPOSE_KEY_BYTES);
  std::optional<AddressPurpose> purpose;
  for (auto known :
       {AddressPurpose::NatGateway, AddressPurpose::FloatingIp, AddressPurpose::ExternalIp}) {
    if (purpose_key(known) == prefix) purpose = known;
  }
  auto id = Uuid::parse(key.substr(PURPOSE_KEY_BYTES + 1));
  if (!purpose || !id) return unrecognized();
  return AddressHolder{*purpose, *id};
}

bool contains(const Subnet& subnet, const IpAddr& address) {
  const auto& block = address.is_v4() ? subnet.ipv4_block : subnet.ipv6_block;
  // The families must agree before the bits are compared, since the two widths differ.
  if (!block || block->address.is_v4() != address.is_v4()) return false;
  const int width = address.width();
  // Prefix 0 covers the whole family and is answered here, because the shift below would otherwise
  // span the full address width.
  if (block->prefix == 0) return true;
  if (block->prefix >= width) return block->address.bits() == address.bits();
  const int host_bits = width - block->prefix;
  return (block->address.bits() >> host_bits) == (address.bits() >> host_bits);
}

Result<ExternalSubnetFill> ExternalSubnetFill::prepare(Subnet stored,
                                                       const NewExternalSubnet& answers) {
  // The fields compared here must equal the answers, except that a missing IPv4 gateway or an
  // empty resolver list is accepted as a gap to fill. A different value already stored there means
  // the subnet has been changed since, and it is left alone.
  const bool projected =
      stored.description == PROJECTED_DESCRIPTION && stored.name == answers.name &&
      !stored.purposes.empty() && stored.ipv4_block == answers.ipv4_block &&
      stored.vlan_id == answers.vlan_id && stored.nic_tag == answers.nic_tag &&
      stored.provision_start_ipv4 == answers.provision_start_ipv4 &&
      stored.provision_end_ipv4 == answers.provision_end_ipv4 && stored.mtu == answers.mtu &&
      (!stored.gateway_ipv4 || stored.gateway_ipv4 == answers.gateway_ipv4) &&
      (stored.resolvers.empty() || stored.resolvers == answers.resolvers);
  // Members are initialized in the order written, so `before` is copied before `stored` is moved
  // into `after`.
  ExternalSubnetFill fill{.before = stored, .after = std::move(stored)};
  if (!projected) return fill;
  if (!fill.after.gateway_ipv4) fill.after.gateway_ipv4 = answers.gateway_ipv4;
  if (fill.after.resolvers.empty()) fill.after.resolvers = answers.resolvers;
  // With nothing filled in, the subnet is returned without being validated, so an existing one
  // can't fail here.
  if (!fill.changed()) return fill;
  const ExternalSubnetConfiguration filled{.purposes = fill.after.purposes,
                                           .gateway_ipv4 = fill.after.gateway_ipv4,
                                           .gateway_ipv6 = fill.after.gateway_ipv6};
  TRY(filled.validate(fill.before));
  return fill;
}

bool ExternalSubnetFill::changed() const {
  return before != after;
}

namespace {

record::Value addressing(const Subnet& subnet) {
  // An unset gateway is kept in the object as an empty value, so both sides of the audit record
  // have the same keys.
  const auto text = [](const auto& address) -> record::Value {
    return address ? record::Value(address->to_string()) : record::Value();
  };
  record::Array resolvers;
  for (const auto& resolver : subnet.resolvers) resolvers.push_back(resolver.to_string());
  record::Array purposes;
  for (auto purpose : subnet.purposes) purposes.push_back(std::string(record::wire_name(purpose)));
  return record::Object{{"gateway_ipv4", text(subnet.gateway_ipv4)},
                        {"gateway_ipv6", text(subnet.gateway_ipv6)},
                        {"purposes", std::move(purposes)},
                        {"resolvers", std::move(resolvers)}};
}

}  // namespace

// Four addressing fields per side are enough: `prepare` fills only the IPv4 gateway and the
// resolvers, and the rest of the subnet is the same before and after.
record::Value ExternalSubnetFill::audit_body() const {
  return record::Object{{"after", addressing(after)},
                        {"before", addressing(before)},
                        {"operation", "external_subnet_answers_fill"},
                        {"subnet_id", after.id.to_string()}};
}

}  // namespace corvel::store
