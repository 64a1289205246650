#include "corveld-store/infra/fdb_address.hpp"

#include <gtest/gtest.h>

#include "corveld-store/infra/fdb_exec.hpp"
#include "corveld-store/infra/fdb_status.hpp"

namespace corvel::store {
namespace {

constexpr std::string_view HOST = "expected a dotted IPv4 host";
constexpr std::string_view PORT = "expected a non-zero port";
constexpr std::string_view SUFFIX = "only a `tls` suffix is allowed after the port";
constexpr std::string_view TRAILING = "trailing text after the address";

/// The address as printed, or the reason of the refusal.
std::string read(std::string_view text) {
  auto address = FdbAddress::parse(text);
  if (address) return address->to_string();
  return std::string(address.error().find<FdbAddressError>()->detail);
}

TEST(FdbAddress, ParsesOnlyTheLiteralForm) {
  struct Case {
    std::string_view text, result;
  };
  const Case cases[] = {
      {"10.0.0.7:4500", "10.0.0.7:4500"},
      {"10.0.0.7:4501:tls", "10.0.0.7:4501:tls"},
      {"10.0.0.7:+4500", "10.0.0.7:4500"},
      {"10.0.0.7:04500", "10.0.0.7:4500"},
      {"0.0.0.0:1", "0.0.0.0:1"},
      {"255.255.255.255:65535", "255.255.255.255:65535"},
      {"10.0.0.7", PORT},
      {"10.0.0.7:", PORT},
      {"10.0.0.7:0", PORT},
      {"10.0.0.7:65536", PORT},
      {"10.0.0.7:-1", PORT},
      {"10.0.0.7:+", PORT},
      {"10.0.0.7:tls", PORT},
      {"10.0.0.7:4500 ", PORT},
      {"010.0.0.7:4500", HOST},
      {"10.0.0:4500", HOST},
      {"10.0.0.256:4500", HOST},
      {" 10.0.0.7:4500", HOST},
      {"fdb.example:4500", HOST},
      {"[::1]:4500", HOST},
      {"", HOST},
      {"10.0.0.7:4500:TLS", SUFFIX},
      {"10.0.0.7:4500:", SUFFIX},
      {"10.0.0.7:4500:x:tls", SUFFIX},
      {"10.0.0.7:4500:tls:", TRAILING},
      {"10.0.0.7:4500:tls:x", TRAILING},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.text), c.result) << c.text;
}

TEST(FdbAddress, MessageQuotesTheWholeText) {
  EXPECT_EQ(FdbAddress::parse("10.0.0.7:4500 ").error().message(),
            "\"10.0.0.7:4500 \" is not a literal ipv4:port[:tls] FDB address (expected a non-zero "
            "port)");
}

TEST(FdbAddress, PeerEntriesShortenOnlyTheDefaultPlaintextPort) {
  struct Case {
    std::string_view address, entry;
  };
  const Case cases[] = {{"10.1.2.3:4500", "10.1.2.3"},
                        {"10.1.2.3:4501", "10.1.2.3:4501"},
                        {"10.1.2.3:4500:tls", "10.1.2.3:4500:tls"}};
  for (const auto& c : cases) {
    auto address = FdbAddress::parse(c.address).take();
    EXPECT_EQ(address.peer_entry(), c.entry);
    EXPECT_EQ(FdbAddress::from_peer_entry(c.entry).take(), address);
  }
  EXPECT_EQ(FdbAddress::from_peer_entry("10.1.2.3:x").error().find<FdbAddressError>()->detail,
            PORT);
}

TEST(FdbAddress, MemberAddressPrefersTheProcessThenTheCoordinatorsTransport) {
  const auto zone = Uuid::parse("0f7d3e2a-9a43-4b8e-8a55-3b7f0a6c2d19").take();
  const auto ip = Ipv4Addr::parse("10.0.0.9").take();
  auto status = [&](std::vector<FdbProcessStatus> processes, std::vector<std::string> coords) {
    FdbClusterStatus status;
    status.process_details = std::move(processes);
    status.coordinator_addresses = std::move(coords);
    return status;
  };
  auto member = [&](const FdbClusterStatus& status) {
    auto address = member_address(status, zone, ip);
    return address ? address->to_string() : address.error().message();
  };

  EXPECT_EQ(member(status({{.address = "10.0.0.5:4600", .locality_zone_id = zone}},
                          {"10.0.0.1:4500:tls", "10.0.0.2:4500"})),
            "10.0.0.5:4600");
  EXPECT_EQ(member(status({{.address = "", .locality_zone_id = zone}}, {"10.0.0.1:4600:tls"})),
            "10.0.0.9:4501:tls");
  EXPECT_EQ(member(status({}, {"10.0.0.1:4501:tls"})), "10.0.0.9:4501:tls");
  EXPECT_EQ(member(status({}, {"10.0.0.1:4700"})), "10.0.0.9:4500");
  EXPECT_EQ(member(status({}, {})), "10.0.0.9:4500");
  EXPECT_EQ(member(status({}, {"10.0.0.1:4500", "10.0.0.2:4501:tls"})),
            "\"coordinator set\" is not a literal ipv4:port[:tls] FDB address (mixes plaintext "
            "and TLS addresses)");
  EXPECT_NE(member(status({}, {"10.0.0.1:4500", "bad"})).find(HOST), std::string::npos);
}

TEST(FdbExec, CommandsCheckThenKeepTheAddressesAsWritten) {
  std::vector<std::string> three = {"10.0.0.1:4500:tls", "10.0.0.2:4500:tls", "10.0.0.2:4500:tls"};
  EXPECT_EQ(fdb_coordinators_exec(three).take(),
            "coordinators 10.0.0.1:4500:tls 10.0.0.2:4500:tls 10.0.0.2:4500:tls");
  EXPECT_EQ(fdb_exclude_exec({"10.0.0.1:4500"}, true).take(), "exclude no_wait 10.0.0.1:4500");
  EXPECT_EQ(fdb_exclude_exec({"10.0.0.1:4500"}, false).take(), "exclude 10.0.0.1:4500");
  EXPECT_EQ(fdb_include_exec({"10.0.0.1:4500"}).take(), "include 10.0.0.1:4500");

  EXPECT_EQ(fdb_coordinators_exec({"10.0.0.1", "bad"}).error().message(),
            "coordinator address \"10.0.0.1\" is not a literal ipv4:port[:tls] FDB address "
            "(expected a non-zero port)");
  EXPECT_EQ(fdb_include_exec({}).error().message(), "include address set must not be empty");
  EXPECT_EQ(validate_addrs("exclude", {"10.0.0.1:4500", "x:1"}).error().message(),
            "exclude address \"x:1\" is not a literal ipv4:port[:tls] FDB address (expected a "
            "dotted IPv4 host)");
}

TEST(FdbExec, ConfigureTakesTheThreeModesExactly) {
  EXPECT_EQ(fdb_configure_exec("double").take(), "configure double");
  for (auto mode : {"Double", "quad", "", "triple "}) {
    auto refused = fdb_configure_exec(mode);
    ASSERT_FALSE(refused) << mode;
    EXPECT_EQ(refused.error().message(),
              fmt::format("unknown redundancy mode \"{}\"; only single/double/triple are "
                          "configured",
                          mode));
  }
}

}  // namespace
}  // namespace corvel::store
