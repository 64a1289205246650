// An address with a prefix length as the NAT zone's document writes it. Reading also takes a bare
// address (the network of that one address) and, for IPv4, a dotted netmask after the "/". Host
// bits below the prefix are kept as written.
#pragma once

#include <string>
#include <string_view>

#include "corvel-base/address.hpp"
#include "corvel-base/result.hpp"
#include "corvel-record/described.hpp"

namespace corvel::nat {

struct IpNetwork {
  Cidr cidr;

  static Result<IpNetwork> parse(std::string_view text);
  std::string to_string() const { return cidr.to_string(); }

  auto operator<=>(const IpNetwork&) const = default;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::nat
