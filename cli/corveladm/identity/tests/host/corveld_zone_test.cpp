/*
 * Tests CorveldZone against a zone that each test first configures through zonecfg and files below
 * /zones. They cover finding the zone, reading and writing its metadata and hostname, asking for
 * its address, and the error of a failed restart.
 */
#include "corveladm/identity/corveld_zone.hpp"

#include <gtest/gtest.h>

#include "corvel-base/file.hpp"
#include "corvel-base/process.hpp"
#include "corveladm/identity/issuer.hpp"
#include "corveld-quarn/backend/host.hpp"
#include "corveld-quarn/files.hpp"
#include "support/standin.hpp"

namespace corveladm {
namespace {

const Uuid ZONE = *Uuid::parse("6c1d2e3f-0000-4000-8000-0000000000c1");

/// The corveld zone, configured, with a metadata file that holds one key of its own.
CorveldZone configured(quarn::HostBackend& host) {
  // The helper returns a value, so it must use EXPECT: the ASSERT macros work only in functions
  // returning void.
  const auto made = run_process(
      {.argv = {"zonecfg", "-z", ZONE.to_string(), "-f", "-"},
       .input = fmt::format("create -b\nset zonepath=/zones/{0}\nset brand=joyent\nset uuid={0}\n"
                            "add attr; set name=alias; set type=string; set value=\"corvel-"
                            "corveld\"; end\nadd attr; set name=hostname; set type=string; set "
                            "value=\"old\"; end\n",
                            ZONE),
       .timeout = 60s});
  EXPECT_TRUE(made && made->status.success());
  const Path config = Path(fmt::format("/zones/{}/config", ZONE));
  EXPECT_TRUE(quarn::mkdir_p(config));
  EXPECT_TRUE(quarn::write_and_rename(
      config / "metadata.json",
      R"({"customer_metadata": {"mine": "kept"}, "internal_metadata": {}})"));
  // Setting the hostname also writes etc/nodename below this root, which the first test reads
  // back.
  EXPECT_TRUE(quarn::mkdir_p(Path(fmt::format("/zones/{}/root/etc", ZONE))));
  return corveld_zone(host, "why").value();
}

TEST(CorveldZone, TheSecondAliasIsFoundAndItsMetadataProvedWritable) {
  quarn::HostBackend host(open_host().value());
  auto zone = configured(host);
  EXPECT_EQ(zone.uuid(), ZONE);

  // The probe leaves its key behind with an empty value, which is why it reads as "" while a key
  // never written reads as nullopt. The zone's own key `mine` must survive the rewrite.
  ASSERT_TRUE(prove_writable(zone));
  EXPECT_EQ(zone.read(RENAME_PROBE_KEY).value(), "");
  EXPECT_EQ(zone.read("mine").value(), "kept");
  EXPECT_EQ(zone.read("absent").value(), std::nullopt);

  EXPECT_EQ(zone.hostname().value(), "old");
  ASSERT_TRUE(zone.set_hostname("corvel"));
  EXPECT_EQ(zone.hostname().value(), "corvel");
  EXPECT_EQ(read_file(Path(fmt::format("/zones/{}/root/etc/nodename", ZONE))).value(), "corvel\n");
  // A dot would make it more than one label, so this is refused.
  EXPECT_NE(zone.set_hostname("a.b").error().message().find("is not a single hostname label"),
            std::string::npos);
}

TEST(CorveldZone, TheLanAddressIsAskedOfTheZone) {
  quarn::HostBackend host(open_host().value());
  auto zone = configured(host);
  corvel::testing::set_fake_state(
      "zlogin",
      fmt::format(R"({{"{}": [{{"argv": ["/usr/sbin/ipadm", "show-addr", "-p", "-o", )"
                  R"("type,addr"], "stdout": "static:10.1.1.4/24\ndhcp:192.168.7.20/24\n"}}]}})",
                  ZONE));
  EXPECT_EQ(zone.lan_address().value().to_string(), "192.168.7.20");
}

TEST(CorveldZone, ARestartThatFailsSaysWhichZone) {
  quarn::HostBackend host(open_host().value());
  auto zone = configured(host);  // configured, never installed: it cannot boot
  const auto restarted = zone.restart();
  ASSERT_FALSE(restarted);
  EXPECT_EQ(restarted.error().message(), fmt::format("restart zone {}", ZONE));
}

}  // namespace
}  // namespace corveladm
