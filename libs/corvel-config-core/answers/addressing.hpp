// The IPv4 addresses, subnets and ranges that a document holds as text. Each reader gives nothing
// for a text that is absent or does not parse; validation is the one place that says why.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "corvel-base/address.hpp"
#include "corvel-config-core/answers/network.hpp"

namespace corvel::config {

using AddressSet = std::set<Ipv4Addr>;

/// The addresses from `first` to `last`, both included. A reversed span holds none.
struct AddressSpan {
  Ipv4Addr first;
  Ipv4Addr last;

  bool reversed() const { return last < first; }
  uint64_t size() const { return reversed() ? 0 : uint64_t{last.bits} - first.bits + 1; }
  bool contains(Ipv4Addr address) const { return first <= address && address <= last; }
  bool overlaps(const AddressSpan& other) const;
  std::string to_string() const;
};

std::optional<Ipv4Addr> parse_address(const std::optional<std::string>& text);
std::optional<AddressSpan> parse_range(const std::optional<Range>& range);

/// "10.0.0.0/24", "10.0.0.0/255.255.255.0", or a bare address as /32. Host bits are kept.
std::optional<Cidr> parse_subnet(const std::optional<std::string>& text);

/// Every address of an IPv4 subnet, from its base to its broadcast address.
AddressSpan span_of(const Cidr& subnet);

/// Inside the subnet, and neither its base nor its broadcast address.
bool is_host_address(const Cidr& subnet, Ipv4Addr address);

/// Why no machine or service can be given `address` on `subnet`, as the words that follow the
/// address ("is the broadcast address of 10.0.0.0/24"); nothing when one can. Outside the subnet,
/// and, up to a prefix of 30, its base or broadcast address. Both roads of a setup hold their
/// addresses to this, the answers' findings and the profile's refusals.
std::optional<std::string> host_address_fault(const Cidr& subnet, Ipv4Addr address);

/// Why no machine can send its name queries to `address`: the unspecified address, the limited
/// broadcast address or a loopback address, which in a zone is the zone itself. Nothing when it
/// can.
std::optional<std::string_view> resolver_fault(Ipv4Addr address);

/// The entries of `reserved` that parse.
AddressSet reserved_addresses(const Network& network);

}  // namespace corvel::config
