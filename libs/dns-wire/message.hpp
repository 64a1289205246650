// DNS messages in full (RFC 1035): names parsed from text and written back, a query with one
// question, and a reply decoded into its header and its four sections. The record types that the
// checks read (A, AAAA, NS, CNAME, SOA) are decoded; any other keeps its data as bytes. Pure.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/result.hpp"

namespace corvel::dns_wire {

inline constexpr uint16_t TYPE_A = 1;
inline constexpr uint16_t TYPE_NS = 2;
inline constexpr uint16_t TYPE_CNAME = 5;
inline constexpr uint16_t TYPE_SOA = 6;
inline constexpr uint16_t TYPE_AAAA = 28;
inline constexpr uint16_t CLASS_IN = 1;

/// A domain name: its labels as bytes, and whether it is anchored at the root.
class Name {
 public:
  /// The root.
  Name() = default;

  /// Dotted labels, "\." for a dot inside a label and "\DDD" for any byte; a final dot marks the
  /// name fully qualified, and "." alone is the root. Refuses an empty label, a label of more than
  /// 63 bytes and a name of more than 255 on the wire.
  static Result<Name> parse(std::string_view text);

  const std::vector<std::string>& labels() const { return labels_; }
  bool is_fqdn() const { return fqdn_; }
  Name fully_qualified() const;

  /// Dotted ASCII, with "\DDD" for a blank, a control character or any byte past ASCII, and the
  /// final dot when fully qualified.
  std::string to_string() const;

  /// Names compare as DNS compares them: ASCII letters without regard to case.
  bool operator==(const Name& other) const;

 private:
  friend class Reader;
  std::vector<std::string> labels_;
  bool fqdn_ = true;
};

/// The response code of a header; its text is the RFC's mnemonic ("NXDOMAIN").
struct Rcode {
  uint8_t value = 0;
  bool is_no_error() const { return value == 0; }
  std::string to_string() const;
  bool operator==(const Rcode&) const = default;
};

struct Header {
  uint16_t id = 0;
  bool response = false;
  uint8_t opcode = 0;
  bool authoritative = false;
  bool truncated = false;
  bool recursion_desired = false;
  bool recursion_available = false;
  Rcode rcode;
};

struct Question {
  Name name;
  uint16_t type = 0;
  uint16_t rclass = CLASS_IN;
};

struct Soa {
  Name mname;
  Name rname;
  uint32_t serial = 0;
  uint32_t refresh = 0;
  uint32_t retry = 0;
  uint32_t expire = 0;
  uint32_t minimum = 0;
};

/// The data of a record of a type that is not decoded.
struct OpaqueData {
  std::vector<uint8_t> bytes;
};

struct Record {
  Name name;
  uint16_t type = 0;
  uint16_t rclass = CLASS_IN;
  uint32_t ttl = 0;
  /// A, AAAA, the target of NS and CNAME, SOA, or the bytes of any other type.
  std::variant<OpaqueData, Ipv4Addr, Ipv6Addr, Name, Soa> data;

  const Ipv4Addr* a() const;
  /// The target of an NS record; null for any other type.
  const Name* ns() const;
  const Soa* soa() const;
};

struct Message {
  Header header;
  std::vector<Question> questions;
  std::vector<Record> answers;
  std::vector<Record> authority;
  std::vector<Record> additional;
};

/// One question, class IN, no other section and no EDNS record. Fails only on a name that does not
/// fit a message.
Result<std::vector<uint8_t>> encode_query(uint16_t id, const Name& name, uint16_t type,
                                          bool recursion_desired);

/// The whole message, or the first thing that keeps it from being read: a section that runs past
/// the end, a name that loops or is too long, record data of the wrong length.
Result<Message> decode_message(std::span<const uint8_t> bytes);

}  // namespace corvel::dns_wire
