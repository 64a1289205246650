// What an operator may change of an external subnet after its creation (its purposes and its two
// gateways) with the checks of such a change against the subnet and the addresses it hands out;
// and the fill that completes a subnet projected from the genesis answers with the answers'
// IPv4 gateway and resolvers.
#pragma once

#include <optional>
#include <set>
#include <string_view>

#include "corvel-base/address.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/value.hpp"
#include "corveld-store/net/subnet.hpp"

namespace corvel::store {

struct ExternalSubnetConfiguration {
  std::set<AddressPurpose> purposes;
  std::optional<Ipv4Addr> gateway_ipv4;
  std::optional<Ipv6Addr> gateway_ipv6;
  CORVEL_DESCRIBED;

  /// Passes exactly when the subnet, created anew with this configuration, would pass the
  /// creation checks of ranges; a subnet without a NIC tag is not found.
  Result<> validate(const Subnet& subnet) const;
  /// Refuses an address that some resource holds and that would become a gateway.
  Result<> check_address(const IpAddr& held) const;
  /// Refuses dropping the purpose of a held address, and changing a gateway under an active
  /// holder.
  Result<> check_holder(bool gateways_changed, AddressPurpose purpose, bool holder_active) const;
};

struct AddressHolder {
  AddressPurpose purpose = AddressPurpose::Unknown;
  Uuid id;
  bool operator==(const AddressHolder&) const = default;
};

/// Reads the key under which the store records who holds an external address:
/// "nat_gateway", "floating_ip" or "external_ip", a ':' and the holder's uuid.
Result<AddressHolder> holder(std::string_view key);

/// Whether the address lies in the subnet's block of its family.
bool contains(const Subnet& subnet, const IpAddr& address);

struct ExternalSubnetFill {
  Subnet before;
  Subnet after;

  /// The stored subnet completed from the answers, when it is still the answers' projection;
  /// otherwise `after` is `before`.
  static Result<ExternalSubnetFill> prepare(Subnet stored, const NewExternalSubnet& answers);
  bool changed() const;
  /// The body of the fill's audit record.
  record::Value audit_body() const;
};

}  // namespace corvel::store
