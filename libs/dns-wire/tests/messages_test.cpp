/*
 * Tests the DNS and SNTP messages of the library against bytes written by hand. The first part
 * covers the lenient DNS functions: dns_query builds a query from loose text, and dns_answered and
 * dns_first_a pick single facts out of a reply without decoding it whole. The SNTP part checks
 * that a reply counts only if it carries back the nonce of its request. The rest covers the strict
 * codec, Name, encode_query and decode_message, and ends by comparing its query with the one
 * dns_query writes.
 */
#include <gtest/gtest.h>

#include "dns-wire/dns.hpp"
#include "dns-wire/message.hpp"
#include "dns-wire/sntp.hpp"

namespace corvel::dns_wire {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes(std::initializer_list<int> values) {
  Bytes out;
  for (int value : values) out.push_back(static_cast<uint8_t>(value));
  return out;
}

// Takes the left side by value, so a chain of + grows one temporary and leaves named pieces such
// as QUESTION unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(DnsQuery, WritesOneQuestionWithRecursionDesired) {
  EXPECT_EQ(dns_query(0x1234, "example.com", TYPE_A),
            bytes({0x12, 0x34, 0x01, 0x00, 0,   1, 0,   0,   0,   0, 0, 0, 7, 'e', 'x',
                   'a',  'm',  'p',  'l',  'e', 3, 'c', 'o', 'm', 0, 0, 1, 0, 1}));
  const Bytes root = bytes({0, 7, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1});
  EXPECT_EQ(dns_query(7, "", TYPE_NS), root);
  EXPECT_EQ(dns_query(7, ".", TYPE_NS), root);
  // Empty labels are dropped here, so only 'a' and the closing zero remain. Name::parse refuses
  // such text instead.
  EXPECT_EQ(dns_query(7, "..a..", TYPE_NS),
            bytes({0, 7, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0, 1, 'a', 0, 0, 2, 0, 1}));
  // A label of 70 characters is cut to 63, the most a length byte may state. The size is header
  // 12, length byte 1, label 63, closing zero 1, and 4 for type and class.
  const auto long_label = dns_query(7, std::string(70, 'x'), TYPE_A);
  EXPECT_EQ(long_label[12], 63);
  EXPECT_EQ(long_label.size(), 12u + 1 + 63 + 1 + 4);
}

// Only the first half of the header: id, flags and question count. reply() supplies the other
// three counts.
const Bytes HEADER_ONE_QUESTION = bytes({0x12, 0x34, 0x81, 0x80, 0, 1});
// The name ends in a pointer, which takes two bytes and no closing zero, so the question is 10
// bytes long and the records start at byte 22.
const Bytes QUESTION = bytes({3, 'w', 'w', 'w', 0xC0, 0x20, 0, 1, 0, 1});

// The answer count is written as given and not derived from the records, which lets a test promise
// more or fewer than it sends. It has to fit in one byte.
Bytes reply(int answers, const Bytes& records) {
  return HEADER_ONE_QUESTION + bytes({0, answers, 0, 0, 0, 0}) + QUESTION + records;
}

TEST(DnsReply, IsAnsweredOnlyByAResponseToItsIdWithoutAnError) {
  const Bytes ok = reply(0, {});
  EXPECT_TRUE(dns_answered(ok, 0x1234));
  EXPECT_FALSE(dns_answered(ok, 0x1235));
  Bytes name_error = ok;
  // Keeps the top bit of this flags byte and sets its low four bits, the response code, to 3.
  name_error[3] = 0x83;
  EXPECT_FALSE(dns_answered(name_error, 0x1234));
  Bytes query = ok;
  // Clears the top bit, which marks a response, and leaves the recursion bit set.
  query[2] = 0x01;
  EXPECT_FALSE(dns_answered(query, 0x1234));
  // Eleven bytes is one short of a DNS header.
  EXPECT_FALSE(dns_answered(std::span(ok).first(11), 0x1234));
}

TEST(DnsReply, GivesTheFirstARecordOfItsAnswers) {
  const Bytes cname = bytes({0xC0, 0x0C, 0, 5, 0, 1, 0, 0, 0, 60, 0, 2, 0xC0, 0x0C});
  const Bytes a = bytes({0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 192, 0, 2, 7});
  const Bytes wide_a = bytes({0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0, 60, 0, 5, 1, 2, 3, 4, 5});
  const Bytes spilling = bytes({0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0, 60, 0, 9, 1, 2, 3, 4});

  // The CNAME has to be stepped over by its data length to reach the address behind it.
  EXPECT_EQ(dns_first_a(reply(2, cname + a)), *Ipv4Addr::parse("192.0.2.7"));
  // An A record whose data is not 4 bytes long is passed over, and the search goes on with the
  // next record.
  EXPECT_EQ(dns_first_a(reply(2, wide_a + a)), *Ipv4Addr::parse("192.0.2.7"));
  // The record claims 9 bytes of data but only 4 follow, so its first four are not taken for an
  // address.
  EXPECT_EQ(dns_first_a(reply(1, spilling)), std::nullopt);
  // The count rules: with zero answers announced, the record that follows is not looked at.
  EXPECT_EQ(dns_first_a(reply(0, a)), std::nullopt);
  // Two answers are announced and one is there. The first is found before the missing one matters.
  EXPECT_EQ(dns_first_a(reply(2, a)), *Ipv4Addr::parse("192.0.2.7"));
  const Bytes whole = reply(1, a);
  // The record starts at byte 22, so a cut at 30 falls in the middle of its TTL.
  EXPECT_EQ(dns_first_a(std::span(whole).first(30)), std::nullopt);
  EXPECT_EQ(dns_first_a(bytes({0, 0, 0, 0, 0})), std::nullopt);
}

// Builds a 48-byte reply with the fields these tests need, in network byte order: the echoed nonce
// at 24, and the server's time at 40 as whole seconds and at 44 as a fraction in units of 1/2^32
// second. leap_mode is the whole first byte: leap indicator in the top two bits, version in the
// next three, mode in the last three.
Bytes sntp_reply(int leap_mode, int stratum, uint64_t nonce, uint32_t seconds, uint32_t fraction) {
  Bytes out(48, 0);
  out[0] = static_cast<uint8_t>(leap_mode);
  out[1] = static_cast<uint8_t>(stratum);
  for (int i = 0; i < 8; ++i) out[24 + i] = static_cast<uint8_t>(nonce >> (56 - 8 * i));
  for (int i = 0; i < 4; ++i) out[40 + i] = static_cast<uint8_t>(seconds >> (24 - 8 * i));
  for (int i = 0; i < 4; ++i) out[44 + i] = static_cast<uint8_t>(fraction >> (24 - 8 * i));
  return out;
}

TEST(Sntp, AsksWithANonceAndReadsOnlyAReplyThatEchoesIt) {
  const auto request = sntp_request(0x0102030405060708);
  // 0x23 is leap 0, version 4, mode 3, a client's request.
  EXPECT_EQ(request[0], 0x23);
  // The nonce travels in the transmit timestamp, which a server copies into the originate
  // timestamp of its reply, at byte 24.
  EXPECT_EQ(Bytes(request.begin() + 40, request.end()), bytes({1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_TRUE(std::all_of(request.begin() + 1, request.begin() + 40, [](uint8_t b) { return !b; }));

  const uint64_t nonce = 99;
  // NTP counts seconds from 1900, so 3758096384 less 2208988800 gives the Unix time 1549107584,
  // and the fraction 2147483648 is half of 2^32, hence .5.
  EXPECT_EQ(sntp_time(sntp_reply(0x24, 2, nonce, 3758096384u, 2147483648u), nonce), 1549107584.5);
  // Each entry spoils one thing: stratum 0, leap indicator 3 for an unsynchronised clock (0xE4), a
  // client's mode 3 instead of a server's 4, another nonce, zero seconds, and a packet one byte
  // too short.
  const struct {
    Bytes reply;
  } refused[] = {
      {sntp_reply(0x24, 0, nonce, 3758096384u, 0)},
      {sntp_reply(0xE4, 2, nonce, 3758096384u, 0)},
      {sntp_reply(0x23, 2, nonce, 3758096384u, 0)},
      {sntp_reply(0x24, 2, nonce + 1, 3758096384u, 0)},
      {sntp_reply(0x24, 2, nonce, 0, 5)},
      {Bytes(47, 0)},
  };
  for (const auto& c : refused) EXPECT_EQ(sntp_time(c.reply, nonce), std::nullopt);
}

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
  // Bytes outside printable ASCII are accepted as they are but written as three decimal digits
  // each: 0xC3 0xA9 comes back as \195\169.
  const Case cases[] = {
      {"dc.example.com", {"dc", "example", "com"}, false, "dc.example.com"},
      {"dc.Example.com.", {"dc", "Example", "com"}, true, "dc.Example.com."},
      {".", {}, true, "."},
      {"a\\.b.c", {"a.b", "c"}, false, "a\\.b.c"},
      {"\\065b\\\\", {"Ab\\"}, false, "Ab\\\\"},
      {"tab\\009", {"tab\t"}, false, "tab\\009"},
      {"caf\xc3\xa9.", {"caf\xc3\xa9"}, true, "caf\\195\\169."},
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
  for (const std::string& text :
       {std::string(), std::string("a..b"), std::string(".a"), std::string(64, 'x') + ".com",
        std::string("a\\"), std::string("a\\25"), std::string("a\\256"), long_name}) {
    EXPECT_FALSE(Name::parse(text)) << text;
  }
  // 63 bytes is the longest label allowed, so together with the refused 64 this fixes the limit
  // exactly.
  EXPECT_TRUE(Name::parse(std::string(63, 'x') + ".com"));
}

TEST(DnsName, ComparesLettersWithoutCase) {
  EXPECT_EQ(*Name::parse("NS1.Example.COM."), *Name::parse("ns1.example.com."));
  EXPECT_NE(*Name::parse("ns1.example.com"), *Name::parse("ns1.example.com."));
  EXPECT_EQ(Name::parse("ns1.example.com")->fully_qualified(), *Name::parse("ns1.example.com."));
}

TEST(DnsQueryMessage, AsksOneQuestionWithTheCallersRecursionBit) {
  const Bytes question = text("dc") + text("example") + bytes({0, 0, 6, 0, 1});
  EXPECT_EQ(*encode_query(0xBEEF, *Name::parse("dc.example."), TYPE_SOA, false),
            bytes({0xBE, 0xEF, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}) + question);
  EXPECT_EQ(*encode_query(0xBEEF, *Name::parse("dc.example"), TYPE_SOA, true),
            bytes({0xBE, 0xEF, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0}) + question);
  // A default Name is written as the root, a single zero byte before type 2 and class 1.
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
  // The response code 3 does not stop the decoding: the records of the sections below are still
  // read.
  EXPECT_EQ(message->header.rcode.to_string(), "NXDOMAIN");
  ASSERT_EQ(message->questions.size(), 1u);
  EXPECT_EQ(message->questions[0].name.to_string(), "dc.example.com.");
  EXPECT_TRUE(message->answers.empty());
  ASSERT_EQ(message->authority.size(), 2u);
  // The data holds only the label ns1 and a pointer to byte 12, so the rest of the name comes from
  // the question.
  EXPECT_EQ(message->authority[0].ns()->to_string(), "ns1.dc.example.com.");
  EXPECT_EQ(message->authority[1].ns()->to_string(), "ns2.dc.example.com.");
  // 0x0E10 is 3600.
  EXPECT_EQ(message->authority[1].ttl, 3600u);
  ASSERT_EQ(message->additional.size(), 3u);
  EXPECT_EQ(message->additional[0].name.to_string(), "ns1.dc.example.com.");
  EXPECT_EQ(message->additional[0].a()->to_string(), "192.0.2.53");
  EXPECT_EQ(std::get<Ipv6Addr>(message->additional[1].data).to_string(), "2001:db8::53");
  EXPECT_EQ(std::get<OpaqueData>(message->additional[2].data).bytes, bytes({2, 'h', 'i'}));
  // The typed accessor gives null for a record of another type, so callers have to test it before
  // use.
  EXPECT_EQ(message->additional[2].ns(), nullptr);
}

TEST(DnsReplyMessage, DecodesAnSoaAnswer) {
  const Bytes soa = bytes({0, 7, 0x84, 0, 0, 0, 0, 1, 0, 0, 0, 0}) + text("dc") + bytes({0}) +
                    bytes({0, 6, 0, 1, 0, 0, 0, 60, 0, 34}) + text("ns1") + bytes({0xC0, 12}) +
                    text("admin") + bytes({0xC0, 12}) +
                    bytes({0x77, 0x35, 0x94, 0x01, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4});
  const auto message = decode_message(soa);
  ASSERT_TRUE(message) << message.error().message();
  ASSERT_EQ(message->answers.size(), 1u);
  const auto* record = message->answers[0].soa();
  ASSERT_NE(record, nullptr);
  // The first of the five numbers, 0x77359401.
  EXPECT_EQ(record->serial, 2000000001u);
  EXPECT_EQ(record->mname.to_string(), "ns1.dc.");
  EXPECT_EQ(record->rname.to_string(), "admin.dc.");
  EXPECT_EQ(record->minimum, 4u);
}

TEST(DnsReplyMessage, NamesWhatKeepsAMessageFromBeingRead) {
  const Bytes header = bytes({0, 1, 0x80, 0, 0, 0, 0, 1, 0, 0, 0, 0});
  // The pointer to 12 points at itself; 40 lies behind the end; 0x40 has top bits 01, which mean
  // neither a length nor a pointer. An A record must have exactly 4 bytes, and the NS name here is
  // the one-byte root, which leaves two of its 3 bytes unused.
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
    // Looks for a fragment only, so the rest of the message, such as a position, may change
    // freely.
    EXPECT_NE(message.error().message().find(c.error), std::string::npos)
        << message.error().message();
  }
}

// Both ways of building the same query must give identical bytes. dns_query has no recursion
// argument and sets the bit itself, so the codec is asked with true.
TEST(DnsReplyMessage, KeepsTheLenientReadersAgreeingWithTheCodec) {
  const auto query = dns_query(0x4242, "dc.example", TYPE_NS);
  const auto decoded = decode_message(query);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->header.recursion_desired);
  EXPECT_EQ(query, *encode_query(0x4242, *Name::parse("dc.example"), TYPE_NS, true));
}

}  // namespace
}  // namespace corvel::dns_wire
