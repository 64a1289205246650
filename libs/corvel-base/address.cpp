/*
 * Reads and prints network addresses and does the arithmetic of CIDR blocks. The readers at the
 * top give plain numbers or nothing, and the public parsers wrap those in an address type or turn
 * a miss into an error. The arithmetic rests on one mask of host bits, which is inverted, cleared
 * or set and then put back into an address of the same family.
 */
#include "corvel-base/address.hpp"

#include <vector>

#include "corvel-base/text.hpp"

namespace corvel {
namespace {

constexpr size_t IPV6_GROUPS = 8;

// Callers ask for at most 4 digits, so the shifts below cannot overflow 32 bits.
std::optional<uint32_t> read_hex(std::string_view digits, size_t most_digits) {
  if (digits.empty() || digits.size() > most_digits || !all_bytes(digits, is_hex_digit)) {
    return std::nullopt;
  }
  uint32_t value = 0;
  for (char c : digits) value = value << 4 | hex_value(c);
  return value;
}

std::optional<uint32_t> read_dotted_quad(std::string_view text) {
  const auto octets = split(text, ".");
  if (octets.size() != 4) return std::nullopt;

  uint32_t bits = 0;
  for (auto digits : octets) {
    // Elsewhere a leading zero means octal, so it is refused rather than guessed at.
    if (!all_bytes(digits, is_digit) || (digits.size() > 1 && digits[0] == '0'))
      return std::nullopt;
    const auto octet = parse_int<uint8_t>(digits);
    if (!octet) return std::nullopt;
    bits = bits << 8 | *octet;
  }
  return bits;
}

/// The 16-bit groups on one side of "::". Only the end of an address may be a dotted quad.
std::optional<std::vector<uint16_t>> read_groups(std::string_view text, bool ends_address) {
  std::vector<uint16_t> groups;
  // One side of "::" may be empty, as in "::1". A wholly empty address also passes here, and
  // `read_ipv6` then refuses it for having no groups.
  if (text.empty()) return groups;

  const auto pieces = split(text, ":");
  for (const auto& piece : pieces) {
    if (auto group = read_hex(piece, 4)) {
      groups.push_back(static_cast<uint16_t>(*group));
      continue;
    }
    // The last piece is told by its address, so the loop must go over the pieces by reference.
    const auto quad =
        ends_address && &piece == &pieces.back() ? read_dotted_quad(piece) : std::nullopt;
    if (!quad) return std::nullopt;
    groups.insert(groups.end(), {static_cast<uint16_t>(*quad >> 16), static_cast<uint16_t>(*quad)});
  }
  return groups;
}

std::optional<uint128> read_ipv6(std::string_view text) {
  const auto halves = split_once(text, "::");
  // Without "::" the left side is the whole address and may end in a quad; with it, only the tail
  // may. A second "::" stays inside one side, where it makes an empty piece that is refused.
  auto groups = read_groups(halves ? halves->first : text, !halves);
  const auto tail = read_groups(halves ? halves->second : "", true);
  if (!groups || !tail) return std::nullopt;

  const size_t given = groups->size() + tail->size();
  // "::" stands for at least one group, so at most 7 may be written beside it; without it there
  // must be exactly 8.
  if (halves ? given >= IPV6_GROUPS : given != IPV6_GROUPS) return std::nullopt;
  // Growing the left side supplies the zeros: "fe80::1" has one group on each side, so the left
  // grows to 7 before the tail is added.
  groups->resize(IPV6_GROUPS - tail->size());
  groups->insert(groups->end(), tail->begin(), tail->end());

  uint128 bits = 0;
  for (uint16_t group : *groups) bits = bits << 16 | group;
  return bits;
}

// The mask of the bits after the prefix: an IPv4 /24 leaves 8 of them and gives 0xFF. A
// full-length prefix returns early, because a shift by all 128 bits is undefined.
uint128 host_bits(const Cidr& block) {
  const int count = block.address.width() - block.prefix;
  if (count <= 0) return 0;
  return ~uint128{0} >> (128 - count);
}

}  // namespace

Result<Ipv4Addr> Ipv4Addr::parse(std::string_view text) {
  if (auto bits = read_dotted_quad(text)) return Ipv4Addr{*bits};
  return fail("invalid IPv4 address syntax");
}

std::string Ipv4Addr::to_string() const {
  return fmt::format("{}.{}.{}.{}", bits >> 24, bits >> 16 & 0xFF, bits >> 8 & 0xFF, bits & 0xFF);
}

Result<Ipv6Addr> Ipv6Addr::parse(std::string_view text) {
  if (auto bits = read_ipv6(text)) return Ipv6Addr{*bits};
  return fail("invalid IPv6 address syntax");
}

std::string Ipv6Addr::to_string() const {
  // An IPv4-mapped address prints its low 32 bits as a dotted quad.
  if (bits >> 32 == 0xFFFF) return "::ffff:" + Ipv4Addr{static_cast<uint32_t>(bits)}.to_string();

  std::array<uint16_t, IPV6_GROUPS> groups;
  for (size_t i = 0; i < IPV6_GROUPS; ++i)
    groups[i] = static_cast<uint16_t>(bits >> (112 - 16 * i));
  // An empty range prints nothing, which lets "::" stand at either end of the address.
  const auto written = [&](size_t from, size_t to) {
    return fmt::format("{:x}", fmt::join(groups.begin() + from, groups.begin() + to, ":"));
  };

  // The first of the longest runs of zeros becomes "::", unless it is a single group.
  size_t longest = 0;
  size_t longest_end = 0;
  for (size_t i = 0, run = 0; i < IPV6_GROUPS; ++i) {
    run = groups[i] == 0 ? run + 1 : 0;
    // Only a strictly longer run wins, so the first of two equal ones is kept. For
    // 2001:db8:0:0:0:0:0:1 the run is 5 long and ends at 7, leaving groups 0 to 1 before "::" and
    // group 7 after it.
    if (run > longest) longest = run, longest_end = i + 1;
  }
  if (longest < 2) return written(0, IPV6_GROUPS);
  return written(0, longest_end - longest) + "::" + written(longest_end, IPV6_GROUPS);
}

Result<IpAddr> IpAddr::parse(std::string_view text) {
  // No text fits both syntaxes: a lone quad counts as only two IPv6 groups, which is too few
  // without "::".
  if (auto bits = read_dotted_quad(text)) return IpAddr(Ipv4Addr{*bits});
  if (auto bits = read_ipv6(text)) return IpAddr(Ipv6Addr{*bits});
  return fail("invalid IP address syntax");
}

std::string IpAddr::to_string() const {
  return is_v6_ ? v6()->to_string() : v4()->to_string();
}

std::optional<Ipv4Addr> IpAddr::v4() const {
  if (is_v6_) return std::nullopt;
  return Ipv4Addr{static_cast<uint32_t>(bits_)};
}

std::optional<Ipv6Addr> IpAddr::v6() const {
  if (!is_v6_) return std::nullopt;
  return Ipv6Addr{bits_};
}

bool IpAddr::is_loopback() const {
  return is_v6_ ? v6()->is_loopback() : v4()->is_loopback();
}

IpAddr IpAddr::with_bits(uint128 bits) const {
  return is_v6_ ? IpAddr(Ipv6Addr{bits}) : IpAddr(Ipv4Addr{static_cast<uint32_t>(bits)});
}

Result<Cidr> Cidr::parse(std::string_view text) {
  const auto halves = split_once(text, "/");
  if (!halves || !all_bytes(halves->second, is_digit)) return fail("invalid IP address syntax");

  const auto address = TRY(IpAddr::parse(halves->first));
  // The address has to be read first, because its width of 32 or 128 is needed here.
  const auto prefix = parse_unsigned(halves->second, address.width());
  if (!prefix) return fail("invalid IP address syntax");
  return Cidr{address, static_cast<uint8_t>(*prefix)};
}

std::string Cidr::to_string() const {
  return fmt::format("{}/{}", address, prefix);
}

IpAddr Cidr::netmask() const {
  // Inverting also sets the bits above an IPv4 address; `with_bits` drops them, so a /24 gives
  // 255.255.255.0.
  return address.with_bits(~host_bits(*this));
}

IpAddr Cidr::network() const {
  return address.with_bits(address.bits() & ~host_bits(*this));
}

IpAddr Cidr::last() const {
  return address.with_bits(address.bits() | host_bits(*this));
}

bool Cidr::contains(IpAddr other) const {
  // The family is compared before the bits, so an address of the other family falls outside the
  // range.
  return network() <= other && other <= last();
}

bool Cidr::overlaps(const Cidr& other) const {
  // Two blocks are either nested or apart, so it is enough to test whether one holds the start of
  // the other.
  return contains(other.network()) || other.contains(network());
}

Result<MacAddr> MacAddr::parse(std::string_view text) {
  MacAddr mac;
  // Mixed separators fail: once split at "-", a group that still holds ":" is not hexadecimal.
  const auto groups = split(text, text.contains('-') ? "-" : ":");
  if (groups.size() != mac.bytes.size()) return fail("invalid MAC address syntax");

  for (size_t i = 0; i < groups.size(); ++i) {
    const auto byte = read_hex(groups[i], 2);
    if (!byte) return fail("invalid MAC address syntax");
    mac.bytes[i] = static_cast<uint8_t>(*byte);
  }
  return mac;
}

std::string MacAddr::to_string() const {
  return fmt::format("{:02x}", fmt::join(bytes, ":"));
}

}  // namespace corvel
