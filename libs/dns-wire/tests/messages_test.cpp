#include <gtest/gtest.h>

#include "dns-wire/dns.hpp"
#include "dns-wire/sntp.hpp"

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

TEST(DnsQuery, WritesOneQuestionWithRecursionDesired) {
  EXPECT_EQ(dns_query(0x1234, "example.com", TYPE_A),
            bytes({0x12, 0x34, 0x01, 0x00, 0,   1, 0,   0,   0,   0, 0, 0, 7, 'e', 'x',
                   'a',  'm',  'p',  'l',  'e', 3, 'c', 'o', 'm', 0, 0, 1, 0, 1}));
  const Bytes root = bytes({0, 7, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1});
  EXPECT_EQ(dns_query(7, "", TYPE_NS), root);
  EXPECT_EQ(dns_query(7, ".", TYPE_NS), root);
  EXPECT_EQ(dns_query(7, "..a..", TYPE_NS),
            bytes({0, 7, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0, 1, 'a', 0, 0, 2, 0, 1}));
  const auto long_label = dns_query(7, std::string(70, 'x'), TYPE_A);
  EXPECT_EQ(long_label[12], 63);
  EXPECT_EQ(long_label.size(), 12u + 1 + 63 + 1 + 4);
}

const Bytes HEADER_ONE_QUESTION = bytes({0x12, 0x34, 0x81, 0x80, 0, 1});
const Bytes QUESTION = bytes({3, 'w', 'w', 'w', 0xC0, 0x20, 0, 1, 0, 1});

Bytes reply(int answers, const Bytes& records) {
  return HEADER_ONE_QUESTION + bytes({0, answers, 0, 0, 0, 0}) + QUESTION + records;
}

TEST(DnsReply, IsAnsweredOnlyByAResponseToItsIdWithoutAnError) {
  const Bytes ok = reply(0, {});
  EXPECT_TRUE(dns_answered(ok, 0x1234));
  EXPECT_FALSE(dns_answered(ok, 0x1235));
  Bytes name_error = ok;
  name_error[3] = 0x83;
  EXPECT_FALSE(dns_answered(name_error, 0x1234));
  Bytes query = ok;
  query[2] = 0x01;
  EXPECT_FALSE(dns_answered(query, 0x1234));
  EXPECT_FALSE(dns_answered(std::span(ok).first(11), 0x1234));
}

TEST(DnsReply, GivesTheFirstARecordOfItsAnswers) {
  const Bytes cname = bytes({0xC0, 0x0C, 0, 5, 0, 1, 0, 0, 0, 60, 0, 2, 0xC0, 0x0C});
  const Bytes a = bytes({0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 192, 0, 2, 7});
  const Bytes wide_a = bytes({0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0, 60, 0, 5, 1, 2, 3, 4, 5});
  const Bytes spilling = bytes({0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0, 60, 0, 9, 1, 2, 3, 4});

  EXPECT_EQ(dns_first_a(reply(2, cname + a)), *Ipv4Addr::parse("192.0.2.7"));
  EXPECT_EQ(dns_first_a(reply(2, wide_a + a)), *Ipv4Addr::parse("192.0.2.7"));
  EXPECT_EQ(dns_first_a(reply(1, spilling)), std::nullopt);
  EXPECT_EQ(dns_first_a(reply(0, a)), std::nullopt);
  EXPECT_EQ(dns_first_a(reply(2, a)), *Ipv4Addr::parse("192.0.2.7"));
  const Bytes whole = reply(1, a);
  EXPECT_EQ(dns_first_a(std::span(whole).first(30)), std::nullopt);
  EXPECT_EQ(dns_first_a(bytes({0, 0, 0, 0, 0})), std::nullopt);
}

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
  EXPECT_EQ(request[0], 0x23);
  EXPECT_EQ(Bytes(request.begin() + 40, request.end()), bytes({1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_TRUE(std::all_of(request.begin() + 1, request.begin() + 40, [](uint8_t b) { return !b; }));

  const uint64_t nonce = 99;
  EXPECT_EQ(sntp_time(sntp_reply(0x24, 2, nonce, 3758096384u, 2147483648u), nonce), 1549107584.5);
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

}  // namespace
}  // namespace corvel::dns_wire
