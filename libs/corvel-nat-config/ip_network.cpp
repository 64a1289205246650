/*
 * Reads "address", "address/length" or, for IPv4, "address/netmask" into a network, trying IPv4
 * before IPv6. The two readers give no value for text they cannot take, and `parse` alone words
 * the failure, with the whole text in it.
 */
#include "corvel-nat-config/ip_network.hpp"

#include <bit>
#include <optional>

#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corvel-record/table.hpp"

namespace corvel::nat {
namespace {

/// The prefix length that an IPv4 netmask stands for, if its ones are contiguous.
std::optional<uint8_t> mask_length(std::string_view text) {
  auto mask = Ipv4Addr::parse(text);
  if (!mask) return std::nullopt;
  const int ones = std::countl_one(mask->bits);
  if (ones < 32 && (mask->bits << ones) != 0) return std::nullopt;
  return static_cast<uint8_t>(ones);
}

std::optional<IpNetwork> read_v4(std::string_view address, std::optional<std::string_view> suffix) {
  auto parsed = Ipv4Addr::parse(address);
  if (!parsed) return std::nullopt;
  if (!suffix) return IpNetwork{{*parsed, 32}};
  std::optional<uint8_t> prefix;
  // Digits alone are a length and are never retried as a netmask, so "/33" gives no value.
  if (!suffix->empty() && all_bytes(*suffix, is_digit)) {
    if (auto length = parse_unsigned(*suffix, 32)) prefix = static_cast<uint8_t>(*length);
  } else {
    prefix = mask_length(*suffix);
  }
  if (!prefix) return std::nullopt;
  return IpNetwork{{*parsed, *prefix}};
}

std::optional<IpNetwork> read_v6(std::string_view address, std::optional<std::string_view> suffix) {
  auto parsed = Ipv6Addr::parse(address);
  if (!parsed) return std::nullopt;
  if (!suffix) return IpNetwork{{*parsed, 128}};
  if (suffix->empty() || !all_bytes(*suffix, is_digit)) return std::nullopt;
  auto length = parse_unsigned(*suffix, 128);
  if (!length) return std::nullopt;
  return IpNetwork{{*parsed, static_cast<uint8_t>(*length)}};
}

}  // namespace

Result<IpNetwork> IpNetwork::parse(std::string_view text) {
  std::string_view address = text;
  std::optional<std::string_view> suffix;
  if (auto halves = split_once(text, "/")) {
    address = halves->first;
    suffix = halves->second;
  }
  if (auto network = read_v4(address, suffix)) return *network;
  if (auto network = read_v6(address, suffix)) return *network;
  return fail("invalid address: {}", text);
}

CORVEL_TEXT(IpNetwork, "IP network", IpNetwork::parse, &IpNetwork::to_string);

}  // namespace corvel::nat
