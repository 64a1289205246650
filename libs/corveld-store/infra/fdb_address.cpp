/*
 * Turns address text into `FdbAddress` values and back, and works out the address of a cluster
 * member. `parse` cuts the text at its colons and hands the pieces to `read_host` and `read_port`;
 * the first piece that fails decides the reason in the error. `from_peer_entry` and `peer_entry`
 * add the short bare-host form on top of `parse` and `to_string`. `member_address` parses what a
 * cluster status reports and falls back to the transport its coordinators share.
 */
#include "corveld-store/infra/fdb_address.hpp"

#include <set>

#include <fmt/format.h>

#include "corvel-base/unicode.hpp"
#include "corvel-record/table.hpp"
#include "corveld-store/infra/fdb_status.hpp"

namespace corvel::store {
namespace {

constexpr std::string_view BAD_HOST = "expected a dotted IPv4 host";
constexpr std::string_view BAD_PORT = "expected a non-zero port";
constexpr std::string_view BAD_SUFFIX = "only a `tls` suffix is allowed after the port";
constexpr std::string_view TRAILING = "trailing text after the address";
constexpr std::string_view MIXED = "mixes plaintext and TLS addresses";

// `detail` is kept as a view, so it must point to text that outlives the error, as the constants
// above do; `input` is copied.
Error refused(std::string_view input, std::string_view detail) {
  return Error::of(FdbAddressError{std::string(input), detail});
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

/// Four octets of one to three digits, no leading zero but in "0".
std::optional<Ipv4Addr> read_host(std::string_view text) {
  if (text.empty() || text.size() > 15) return std::nullopt;
  uint32_t bits = 0;
  size_t at = 0;
  for (size_t index = 0; index < 4; ++index) {
    if (index > 0) {
      if (at >= text.size() || text[at] != '.') return std::nullopt;
      ++at;
    }
    size_t start = at;
    unsigned value = 0;
    // Stopping after three digits keeps `value` at 999 or less. A fourth digit stays unread and
    // then fails the dot test or the final length test.
    while (at < text.size() && is_digit(text[at]) && at - start < 3) {
      value = value * 10 + static_cast<unsigned>(text[at++] - '0');
    }
    size_t digits = at - start;
    if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return std::nullopt;
    bits = bits << 8 | value;
  }
  if (at != text.size()) return std::nullopt;
  return Ipv4Addr{bits};
}

/// 1 to 65535; leading zeros and one "+" are let pass.
std::optional<uint16_t> read_port(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    // Testing inside the loop bounds `value` before each multiplication, so a long digit string
    // cannot overflow it.
    if (value > 65535) return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return static_cast<uint16_t>(value);
}

}  // namespace

// The two functions must stay inverse: what `to_string` writes for a non-zero port, `parse` reads
// back as an equal value.
CORVEL_TEXT(FdbAddress, "an FDB address", FdbAddress::parse, &FdbAddress::to_string);

std::string FdbAddressError::message() const {
  return fmt::format("{} is not a literal ipv4:port[:tls] FDB address ({})", quote(input), detail);
}

Result<FdbAddress> FdbAddress::parse(std::string_view text) {
  auto cut = [rest = text]() mutable -> std::optional<std::string_view> {
    if (rest.data() == nullptr) return std::nullopt;
    auto colon = rest.find(':');
    auto piece = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    return piece;
  };

  auto host = read_host(cut().value_or(""));
  if (!host) return refused(text, BAD_HOST);
  auto port_piece = cut();
  auto port = port_piece ? read_port(*port_piece) : std::nullopt;
  if (!port) return refused(text, BAD_PORT);
  auto suffix = cut();
  if (!suffix) return FdbAddress{*host, *port, false};
  if (*suffix != "tls") return refused(text, BAD_SUFFIX);
  if (cut()) return refused(text, TRAILING);
  return FdbAddress{*host, *port, true};
}

Result<FdbAddress> FdbAddress::from_peer_entry(std::string_view text) {
  // A text with a colon never passes `read_host`, so full addresses go on to `parse`, which also
  // supplies the error for a bad bare host.
  if (auto host = read_host(text)) return FdbAddress{*host, FDB_PLAINTEXT_PORT, false};
  return parse(text);
}

std::string FdbAddress::to_string() const {
  return fmt::format("{}:{}{}", ip.to_string(), port, tls ? ":tls" : "");
}

std::string FdbAddress::peer_entry() const {
  // TLS on port 4500 keeps its long form, because `from_peer_entry` reads a bare host as
  // plaintext.
  if (!tls && port == FDB_PLAINTEXT_PORT) return ip.to_string();
  return to_string();
}

Result<FdbAddress> member_address(const FdbClusterStatus& status, const Uuid& zone,
                                  const Ipv4Addr& ip) {
  for (const auto& process : status.process_details) {
    // The first process of the zone that has an address decides, and its port and transport are
    // taken as reported; `ip` serves only the fallback below.
    if (process.locality_zone_id == zone && !process.address.empty()) {
      return FdbAddress::parse(process.address);
    }
  }

  // The set holds each transport once, so a size above one means that the coordinators disagree.
  // No coordinators at all leads to plaintext on port 4500.
  std::set<FdbTransport> transports;
  for (const auto& coordinator : status.coordinator_addresses) {
    auto address = TRY(FdbAddress::parse(coordinator));
    transports.insert(address.tls ? FdbTransport::Tls : FdbTransport::Plaintext);
  }
  if (transports.size() > 1) return refused("coordinator set", MIXED);
  if (transports.contains(FdbTransport::Tls)) return FdbAddress{ip, FDB_TLS_PORT, true};
  return FdbAddress{ip, FDB_PLAINTEXT_PORT, false};
}

}  // namespace corvel::store
