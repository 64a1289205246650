// Network addresses as values: IPv4, IPv6, either of them, CIDR blocks and MAC addresses.
// Parsing is strict (no leading zeros in a dotted quad, no zone), and printing is canonical.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvel-base/number.hpp"
#include "corvel-base/result.hpp"

namespace corvel {

struct Ipv4Addr {
  uint32_t bits = 0;

  static Result<Ipv4Addr> parse(std::string_view text);
  std::string to_string() const;

  bool is_loopback() const { return bits >> 24 == 127; }

  auto operator<=>(const Ipv4Addr&) const = default;
};

struct Ipv6Addr {
  uint128 bits = 0;

  static Result<Ipv6Addr> parse(std::string_view text);
  std::string to_string() const;

  bool is_loopback() const { return bits == 1; }

  auto operator<=>(const Ipv6Addr&) const = default;
};

/// An address of either family. Every IPv4 address orders before every IPv6 address.
class IpAddr {
 public:
  constexpr IpAddr() = default;
  constexpr IpAddr(Ipv4Addr address) : bits_(address.bits) {}
  constexpr IpAddr(Ipv6Addr address) : is_v6_(true), bits_(address.bits) {}

  static Result<IpAddr> parse(std::string_view text);
  std::string to_string() const;

  bool is_v4() const { return !is_v6_; }
  bool is_v6() const { return is_v6_; }
  std::optional<Ipv4Addr> v4() const;
  std::optional<Ipv6Addr> v6() const;
  bool is_loopback() const;

  /// The address as a number, and the number of bits in its family (32 or 128).
  uint128 bits() const { return bits_; }
  int width() const { return is_v6_ ? 128 : 32; }

  /// The address of the same family with these bits.
  IpAddr with_bits(uint128 bits) const;

  auto operator<=>(const IpAddr&) const = default;

 private:
  bool is_v6_ = false;
  uint128 bits_ = 0;
};

/// An address with a prefix length, "10.0.0.5/24". Host bits are kept as given.
struct Cidr {
  IpAddr address;
  uint8_t prefix = 0;

  static Result<Cidr> parse(std::string_view text);
  std::string to_string() const;

  IpAddr netmask() const;
  IpAddr network() const;

  /// The highest address of the block: for IPv4, its broadcast address.
  IpAddr last() const;

  bool contains(IpAddr other) const;
  bool overlaps(const Cidr& other) const;

  auto operator<=>(const Cidr&) const = default;
};

/// Six bytes, written "02:1a:b3:cd:ef:42".
struct MacAddr {
  std::array<uint8_t, 6> bytes{};

  /// Reads six groups of one or two digits, parted by ":" or "-".
  static Result<MacAddr> parse(std::string_view text);
  std::string to_string() const;

  auto operator<=>(const MacAddr&) const = default;
};

}  // namespace corvel
