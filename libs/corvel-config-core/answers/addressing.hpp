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

/// The entries of `reserved` that parse.
AddressSet reserved_addresses(const Network& network);

}  // namespace corvel::config
