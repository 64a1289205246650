/*
 * Pins down the DNS codec byte by byte: dotted text goes through Name::parse and back, queries
 * through encode_query, and hand-written messages through decode_message. Small helpers join
 * header, labels and records in wire order, so a sample reads in the order it is sent. Compression
 * pointers in the samples are offsets from the first byte of the message, so adding or removing a
 * byte ahead of a pointer's target means recounting it. The last test ties dns_query to the same
 * codec.
 */
#include "dns-wire/message.hpp"

#include <gtest/gtest.h>

#include "dns-wire/dns.hpp"

namespace corvel::dns_wire {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes(std::initializer_list<int> values) {
  Bytes out;
  for (int value : values) out.push_back(static_cast<uint8_t>(value));
  return out;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Gives one label in wire form, its length byte and then its characters, so "dc" becomes 2, 'd',
// 'c'. No terminator is added: the caller ends the name with a zero byte or with a pointer such as
// 0xC0, 12.
Bytes text(std::string_view label) {
  Bytes out{static_cast<uint8_t>(label.size())};
  out.insert(out.end(), label.begin(), label.end());
  return out;
}

TEST(DnsName, ParsesDottedTextAndWritesItBack) {
  struct Case {
    std::string_view text;
    std::vector<std::string> labels;
    bool fqdn;
    std::string_view written;
  };
  // The written form can differ from the input: \065 is decimal for 'A', which needs no escape on
  // the way out, while a dot inside a label, a backslash and a tab are escaped again. A lone dot
  // is the root, fully qualified and without labels.
  const Case cases[] = {
      {"dc.example.com", {"dc", "example", "com"}, false, "dc.example.com"},
      {"dc.Example.com.", {"dc", "Example", "com"}, true, "dc.Example.com."},
      {".", {}, true, "."},
      {"a\\.b.c", {"a.b", "c"}, false, "a\\.b.c"},
      {"\\065b\\\\", {"Ab\\"}, false, "Ab\\\\"},
      {"tab\\009", {"tab\t"}, false, "tab\\009"},
  };
  for (const auto& c : cases) {
    const auto name = Name::parse(c.text);
    ASSERT_TRUE(name) << c.text << ": " << name.error().message();
    EXPECT_EQ(name->labels(), c.labels) << c.text;
    EXPECT_EQ(name->is_fqdn(), c.fqdn) << c.text;
    EXPECT_EQ(name->to_string(), c.written) << c.text;
  }
}

TEST(DnsName, RefusesWhatNoMessageCouldCarry) {
  std::string long_name;
  for (int i = 0; i < 26; ++i) long_name += "abcdefghi.";  // 261 bytes on the wire
  // In order: no name at all, an empty label in the middle and in front, a label of 64 bytes where
  // 63 is the limit, a backslash with nothing after it, an escape of two digits instead of three,
  // one above 255, and a name longer than 255 bytes.
  for (const std::string& text :
       {std::string(), std::string("a..b"), std::string(".a"), std::string(64, 'x') + ".com",
        std::string("a\\"), std::string("a\\25"), std::string("a\\256"), long_name}) {
    EXPECT_FALSE(Name::parse(text)) << text;
  }
  EXPECT_TRUE(Name::parse(std::string(63, 'x') + ".com"));
}

TEST(DnsName, ComparesLettersWithoutCase) {
  EXPECT_EQ(*Name::parse("NS1.Example.COM."), *Name::parse("ns1.example.com."));
  // Equal labels are not enough: a relative name differs from a fully qualified one until
  // fully_qualified() is applied.
  EXPECT_NE(*Name::parse("ns1.example.com"), *Name::parse("ns1.example.com."));
  EXPECT_EQ(Name::parse("ns1.example.com")->fully_qualified(), *Name::parse("ns1.example.com."));
}

TEST(DnsQueryMessage, AsksOneQuestionWithTheCallersRecursionBit) {
  const Bytes question = text("dc") + text("example") + bytes({0, 0, 6, 0, 1});
  EXPECT_EQ(*encode_query(0xBEEF, *Name::parse("dc.example."), TYPE_SOA, false),
            bytes({0xBE, 0xEF, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}) + question);
  // The missing final dot leaves no trace on the wire. Only the recursion bit, the lowest of byte
  // 2, differs from the query above.
  EXPECT_EQ(*encode_query(0xBEEF, *Name::parse("dc.example"), TYPE_SOA, true),
            bytes({0xBE, 0xEF, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0}) + question);
  EXPECT_EQ(*encode_query(1, Name(), TYPE_NS, true),
            bytes({0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1}));
}

// A referral for dc.example.com from a server of example.com: the question, two NS records in
// the authority section (the second compressed onto the first), and glue of both families.
const Bytes REFERRAL =
    bytes({0x12, 0x34, 0x84, 0x03, 0, 1, 0, 0, 0, 2, 0, 3}) +
    // 12: question dc.example.com NS IN
    text("dc") + text("example") + text("com") + bytes({0, 0, 2, 0, 1}) +
    // 32: dc.example.com NS ns1.dc.example.com
    bytes({0xC0, 12, 0, 2, 0, 1, 0, 0, 0x0E, 0x10, 0, 6}) + text("ns1") + bytes({0xC0, 12}) +
    // 50: NS ns2.dc.example.com
    bytes({0xC0, 12, 0, 2, 0, 1, 0, 0, 0x0E, 0x10, 0, 6}) + text("ns2") + bytes({0xC0, 12}) +
    // glue: ns1 A 192.0.2.53, ns1 AAAA 2001:db8::53, ns2 TXT
    bytes({0xC0, 44, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 192, 0, 2, 53}) +
    bytes({0xC0, 44,   0, 28, 0, 1, 0, 0, 0, 60, 0, 16, 0x20, 1,
           0x0D, 0xB8, 0, 0,  0, 0, 0, 0, 0, 0,  0, 0,  0,    0x53}) +
    bytes({0xC0, 62, 0, 16, 0, 1, 0, 0, 0, 60, 0, 3, 2, 'h', 'i'});

TEST(DnsReplyMessage, DecodesEverySection) {
  const auto message = decode_message(REFERRAL);
  ASSERT_TRUE(message) << message.error().message();
  EXPECT_EQ(message->header.id, 0x1234);
  EXPECT_TRUE(message->header.response);
  EXPECT_TRUE(message->header.authoritative);
  EXPECT_EQ(message->header.rcode.to_string(), "NXDOMAIN");
  ASSERT_EQ(message->questions.size(), 1u);
  EXPECT_EQ(message->questions[0].name.to_string(), "dc.example.com.");
  EXPECT_TRUE(message->answers.empty());
  ASSERT_EQ(message->authority.size(), 2u);
  EXPECT_EQ(message->authority[0].ns()->to_string(), "ns1.dc.example.com.");
  EXPECT_EQ(message->authority[1].ns()->to_string(), "ns2.dc.example.com.");
  EXPECT_EQ(message->authority[1].ttl, 3600u);
  ASSERT_EQ(message->additional.size(), 3u);
  // This owner is a pointer to byte 44, inside the data of the first NS record: the record starts
  // at 32 and spends 12 bytes on owner, type, class, TTL and length.
  EXPECT_EQ(message->additional[0].name.to_string(), "ns1.dc.example.com.");
  EXPECT_EQ(message->additional[0].a()->to_string(), "192.0.2.53");
  EXPECT_EQ(std::get<Ipv6Addr>(message->additional[1].data).to_string(), "2001:db8::53");
  // TXT data is kept as raw bytes, so the string's own length byte, 2, is still in front of "hi".
  EXPECT_EQ(std::get<OpaqueData>(message->additional[2].data).bytes, bytes({2, 'h', 'i'}));
  EXPECT_EQ(message->additional[2].ns(), nullptr);
}

TEST(DnsReplyMessage, DecodesAnSoaAnswer) {
  // The data length 34 is 6 for ns1 and its pointer, 8 for admin and its pointer, and 20 for five
  // 32-bit numbers. Both pointers lead to "dc" at byte 12.
  const Bytes soa = bytes({0, 7, 0x84, 0, 0, 0, 0, 1, 0, 0, 0, 0}) + text("dc") + bytes({0}) +
                    bytes({0, 6, 0, 1, 0, 0, 0, 60, 0, 34}) + text("ns1") + bytes({0xC0, 12}) +
                    text("admin") + bytes({0xC0, 12}) +
                    bytes({0x77, 0x35, 0x94, 0x01, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4});
  const auto message = decode_message(soa);
  ASSERT_TRUE(message) << message.error().message();
  ASSERT_EQ(message->answers.size(), 1u);
  const auto* record = message->answers[0].soa();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->serial, 2000000001u);
  EXPECT_EQ(record->mname.to_string(), "ns1.dc.");
  EXPECT_EQ(record->rname.to_string(), "admin.dc.");
  EXPECT_EQ(record->minimum, 4u);
}

TEST(DnsReplyMessage, NamesWhatKeepsAMessageFromBeingRead) {
  // Promises one answer, so whatever a case appends at byte 12 is read as that record's owner
  // name.
  const Bytes header = bytes({0, 1, 0x80, 0, 0, 0, 0, 1, 0, 0, 0, 0});
  const struct {
    Bytes message;
    std::string_view error;
  } cases[] = {
      {bytes({0, 1, 0x80}), "shorter than its header"},
      {header, "runs past the end"},
      {header + bytes({0xC0, 12}), "loops"},
      {header + bytes({0xC0, 40}), "runs past the end"},
      {header + bytes({0x40, 0}), "label type"},
      {header + text("dc") + bytes({0, 0, 1, 0, 1, 0, 0, 0, 60, 0, 5, 1, 2, 3, 4, 5}),
       "with 5 bytes of data"},
      {header + text("dc") + bytes({0, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 1, 2}), "runs past the end"},
      {header + text("dc") + bytes({0, 0, 2, 0, 1, 0, 0, 0, 60, 0, 3, 0, 0, 0}),
       "with 3 bytes of data"},
  };
  for (const auto& c : cases) {
    const auto message = decode_message(c.message);
    ASSERT_FALSE(message) << c.error;
    EXPECT_NE(message.error().message().find(c.error), std::string::npos)
        << message.error().message();
  }
}

TEST(DnsReplyMessage, KeepsTheLenientReadersAgreeingWithTheCodec) {
  const auto query = dns_query(0x4242, "dc.example", TYPE_NS);
  const auto decoded = decode_message(query);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->header.recursion_desired);
  EXPECT_EQ(query, *encode_query(0x4242, *Name::parse("dc.example"), TYPE_NS, true));
}

}  // namespace
}  // namespace corvel::dns_wire
