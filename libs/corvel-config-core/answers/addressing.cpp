/*
 * Turns the address texts of a document into values and answers questions about them. The parsers
 * give nothing for a text that fails, without a reason; the two fault functions return the words
 * that explain why an address is unfit. Subnet questions go through span_of, which reduces a
 * subnet to its first and last address.
 */
#include "corvel-config-core/answers/addressing.hpp"

#include <algorithm>
#include <bit>

#include "corvel-base/text.hpp"

namespace corvel::config {
namespace {

std::optional<uint8_t> parse_prefix(std::string_view text) {
  if (auto mask = Ipv4Addr::parse(text)) {
    int ones = std::countl_one(mask->bits);
    if (ones != std::popcount(mask->bits)) return std::nullopt;
    return ones;
  }
  return parse_unsigned(text, 32).ok();
}

}  // namespace

bool AddressSpan::overlaps(const AddressSpan& other) const {
  // Spans that share one end address overlap: for .10-.20 and .20-.30 this compares .20 with .20.
  // A reversed span overlaps nothing, since its first address already lies above its last.
  return std::max(first, other.first) <= std::min(last, other.last);
}

std::string AddressSpan::to_string() const {
  return fmt::format("{}-{}", first, last);
}

std::optional<Ipv4Addr> parse_address(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return Ipv4Addr::parse(*text).ok();
}

std::optional<AddressSpan> parse_range(const std::optional<Range>& range) {
  if (!range) return std::nullopt;

  auto first = Ipv4Addr::parse(range->front());
  auto last = Ipv4Addr::parse(range->back());
  if (!first || !last) return std::nullopt;
  // The order of the ends is not checked, so the caller may get a reversed span.
  return AddressSpan{*first, *last};
}

std::optional<Cidr> parse_subnet(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;

  auto [address_text, prefix_text] = split_once(*text, "/").value_or(Halves(*text, "32"));
  auto address = Ipv4Addr::parse(address_text);
  auto prefix = parse_prefix(prefix_text);
  if (!address || !prefix) return std::nullopt;
  return Cidr{*address, *prefix};
}

AddressSpan span_of(const Cidr& subnet) {
  // Both ends are dereferenced as IPv4, so the subnet must not be IPv6.
  return {*subnet.network().v4(), *subnet.last().v4()};
}

bool is_host_address(const Cidr& subnet, Ipv4Addr address) {
  auto [base, broadcast] = span_of(subnet);
  // Holds for no address of a /31 or /32, where nothing lies between the ends; host_address_fault
  // accepts those addresses.
  return base < address && address < broadcast;
}

std::optional<std::string> host_address_fault(const Cidr& subnet, Ipv4Addr address) {
  if (!subnet.contains(address)) return fmt::format("is outside {}", subnet);
  // In a /31 or /32 no address is set aside, so being inside the subnet is enough.
  if (subnet.prefix > 30) return std::nullopt;

  auto [base, broadcast] = span_of(subnet);
  if (address == base) return fmt::format("is the network address of {}", subnet);
  if (address == broadcast) return fmt::format("is the broadcast address of {}", subnet);
  return std::nullopt;
}

std::optional<std::string_view> resolver_fault(Ipv4Addr address) {
  if (address.bits == 0) return "is the unspecified address";
  if (address.bits == ~uint32_t(0)) return "is the broadcast address";
  if (address.is_loopback()) return "is a loopback address, which names the asking machine itself";
  return std::nullopt;
}

AddressSet reserved_addresses(const Network& network) {
  AddressSet addresses;
  for (const auto& text : network.reserved) {
    // Entries that do not parse are skipped silently, and duplicates collapse in the set.
    if (auto address = Ipv4Addr::parse(text)) addresses.insert(*address);
  }
  return addresses;
}

}  // namespace corvel::config
