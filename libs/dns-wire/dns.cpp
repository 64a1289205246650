/*
 * Writes a one-question DNS query and picks over a reply without decoding it in full. dns_query
 * lays out header, labels, type and class in wire order. dns_answered looks at the header alone,
 * while dns_first_a steps over the questions and then the answers by their lengths until it meets
 * an address. Where the reply ends too early for that walk, the result is none.
 */
#include "dns-wire/dns.hpp"

#include "corvel-base/text.hpp"

namespace corvel::dns_wire {
namespace {

constexpr size_t HEADER = 12;
constexpr size_t LONGEST_LABEL = 63;

void put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

uint16_t get16(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

/// The position after the name that starts at `at`, or none when it runs past the end. A
/// compression pointer ends a name in two bytes.
std::optional<size_t> skip_name(std::span<const uint8_t> reply, size_t at) {
  for (;;) {
    if (at >= reply.size()) return std::nullopt;
    const uint8_t length = reply[at];
    if (length >= 0xC0) return at + 2;
    if (length == 0) return at + 1;
    // One for the length byte, then the label itself: at 12 with the label "com", the next length
    // byte is at 12 + 1 + 3 = 16.
    at += 1 + length;
  }
}

}  // namespace

std::vector<uint8_t> dns_query(uint16_t id, std::string_view name, uint16_t type) {
  std::vector<uint8_t> query;
  put16(query, id);
  for (uint16_t field : {uint16_t{0x0100}, uint16_t{1}, uint16_t{0}, uint16_t{0}, uint16_t{0}})
    put16(query, field);
  for (std::string_view label : split(name, ".")) {
    if (label.empty()) continue;
    label = label.substr(0, LONGEST_LABEL);
    query.push_back(static_cast<uint8_t>(label.size()));
    query.insert(query.end(), label.begin(), label.end());
  }
  query.push_back(0);
  put16(query, type);
  put16(query, 1);
  return query;
}

bool dns_answered(std::span<const uint8_t> reply, uint16_t id) {
  return reply.size() >= HEADER && get16(reply, 0) == id && (reply[2] & 0x80) != 0 &&
         (reply[3] & 0x0F) == 0;
}

std::optional<Ipv4Addr> dns_first_a(std::span<const uint8_t> reply) {
  if (reply.size() < 6) return std::nullopt;
  size_t at = HEADER;
  for (uint16_t question = get16(reply, 4); question > 0; --question) {
    const auto after = skip_name(reply, at);
    if (!after) return std::nullopt;
    // Type and class take four bytes. The sum may lie past the end, which the next skip_name or
    // bounds check catches.
    at = *after + 4;
  }
  if (reply.size() < 8) return std::nullopt;
  for (uint16_t answer = get16(reply, 6); answer > 0; --answer) {
    const auto after = skip_name(reply, at);
    // Ten bytes stand between a name and its data: type, class, four of TTL, and the data length
    // at offset 8.
    if (!after || *after + 10 > reply.size()) return std::nullopt;
    const uint16_t type = get16(reply, *after);
    const uint16_t length = get16(reply, *after + 8);
    const size_t data = *after + 10;
    if (data + length > reply.size()) return std::nullopt;
    if (type == TYPE_A && length == 4)
      return Ipv4Addr{static_cast<uint32_t>(reply[data]) << 24 | reply[data + 1] << 16 |
                      reply[data + 2] << 8 | reply[data + 3]};
    at = data + length;
  }
  return std::nullopt;
}

}  // namespace corvel::dns_wire
