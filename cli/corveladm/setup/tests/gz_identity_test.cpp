/*
 * Checks how setup reads and repairs details of the global zone: the resolver file, the server
 * UUID reported by sysinfo, and a bootstrap password found in a zone's log. The text functions are
 * tested on literal strings first. Their callers then run against a one-file filesystem or a
 * FakeHost with prepared command answers. In most failure cases the result is simply nothing, and
 * a resolver that cannot be written gives only a warning.
 */
#include "corveladm/setup/gz_identity.hpp"

#include <sstream>

#include <gmock/gmock.h>

#include "corveladm/setup/tests/fake_host.hpp"
#include "host-resources/resources/fs.hpp"

namespace corveladm::setup {
namespace {

using testing::FakeHost;

// The arguments after the text are the edge address, the search domain and a fallback upstream. In
// the first case the fallback equals the upstream already listed and is not added twice. In the
// second the empty text gets both the domain and the fallback, and `was` is "none". In the third
// the edge address moves from second to first, the nameserver lines go after the rest, the
// existing search line stays, and CRLF becomes LF.
TEST(HealedResolvConf, PutsTheDnsEdgeFirstOnceAndAddsTheSearchLine) {
  const struct {
    const char* name;
    std::string_view text;
    std::optional<std::string> fallback;
    std::string content;
    std::string was;
  } cases[] = {
      {"edge ahead of the upstream", "search lab\nnameserver 10.0.0.1\n", "10.0.0.1",
       "search lab\nnameserver 10.9.0.2\nnameserver 10.0.0.1\n", "10.0.0.1"},
      {"a missing file takes the fallback", "", "10.0.0.1",
       "search dc.example\nnameserver 10.9.0.2\nnameserver 10.0.0.1\n", "none"},
      {"moved up, not doubled",
       "# keep\r\noptions ndots:2\nnameserver 10.0.0.1\n"
       "nameserver 10.9.0.2\nsearch x\n",
       std::nullopt,
       "# keep\noptions ndots:2\nsearch x\nnameserver 10.9.0.2\nnameserver 10.0.0.1\n", "10.0.0.1"},
  };
  for (const auto& c : cases) {
    const auto healed = healed_resolv_conf(c.text, "10.9.0.2", "dc.example", c.fallback);
    ASSERT_TRUE(healed) << c.name;
    EXPECT_EQ(healed->content, c.content) << c.name;
    EXPECT_EQ(healed->was, c.was) << c.name;
  }
  // With the edge already first and a search line present there is nothing to heal, and the empty
  // result tells the caller not to write.
  EXPECT_FALSE(healed_resolv_conf("search x\nnameserver 10.9.0.2\nnameserver 10.0.0.1\n",
                                  "10.9.0.2", "dc.example", "10.0.0.1"));
}

/// A global zone holding only /etc/resolv.conf, which `writable` decides can be replaced.
struct OneFileFs : host_resources::resources::Fs {
  // Mutable because the Fs interface makes file_write const, while this fake has to remember what
  // was written.
  mutable std::optional<std::string> text;
  bool writable = true;

  bool file_exists(const Path&) const override { return text.has_value(); }
  // Needs `text` to be set; reading is valid only after file_exists has returned true.
  Result<std::string> file_read(const Path&) const override { return *text; }
  Result<uint32_t> file_mode(const Path&) const override { return 0644u; }
  Result<> file_write(const Path&, std::string_view bytes, uint32_t) const override {
    // Refuses before touching `text`, so a failed write leaves the old content for the test to
    // compare.
    if (!writable) return fail("Read-only file system");
    text = std::string(bytes);
    return {};
  }
  // The remaining operations fail instead of pretending to succeed, since healing the resolver
  // does not need them.
  Result<> file_remove(const Path&) const override { return fail("unused"); }
  Result<bool> dir_exists(const Path&) const override { return fail("unused"); }
  Result<> dir_remove(const Path&, bool) const override { return fail("unused"); }
  Result<bool> dir_remove_if_empty(const Path&) const override { return fail("unused"); }
};

TEST(HealGzResolver, ReportsTheChangeOnceAndOnlyWarnsWhenItCannotWrite) {
  OneFileFs fs;
  fs.text = "nameserver 10.0.0.1\n";
  const DnsGenesis dns{.dns = {.domain = "dc.example"}, .admin_address = "10.9.0.2"};
  std::ostringstream out, err;
  heal_gz_resolver(fs, dns, std::nullopt, out, err);
  // The second call finds the edge already first and the search line in place, so the message
  // appears in `out` just once.
  heal_gz_resolver(fs, dns, std::nullopt, out, err);
  EXPECT_EQ(*fs.text, "search dc.example\nnameserver 10.9.0.2\nnameserver 10.0.0.1\n");
  EXPECT_EQ(out.str(),
            "  GZ resolv.conf: dnsedge0 (10.9.0.2) set as primary resolver (was: 10.0.0.1)\n");
  EXPECT_EQ(err.str(), "");

  // Putting the old content back makes healing necessary again. The function returns no status, so
  // the warning on `err` is the only sign that the write failed.
  fs.text = "nameserver 10.0.0.1\n";
  fs.writable = false;
  heal_gz_resolver(fs, dns, std::nullopt, out, err);
  EXPECT_EQ(err.str(),
            "warning: could not heal GZ resolv.conf: write /etc/resolv.conf: Read-only file "
            "system\n");
  EXPECT_EQ(*fs.text, "nameserver 10.0.0.1\n");
}

TEST(HostServerUuid, IsNothingUnlessSysinfoNamesAUuid) {
  FakeHost host;
  EXPECT_FALSE(host_server_uuid(host));
  // These are a missing key, a string that is not a UUID, a number where a string is needed, and
  // broken JSON.
  for (const auto* out : {R"({"Hostname":"hn"})", R"({"UUID":"nope"})", R"({"UUID":7})", "{"}) {
    host.answer("sysinfo", out);
    EXPECT_FALSE(host_server_uuid(host)) << out;
  }
  // The output is valid here but the command exits with 1, so the exit status must be checked
  // before the output is used.
  host.answer("sysinfo", R"({"UUID":"44454c4c-3000-1010-8038-b1c04f4b3732"})", 1);
  EXPECT_FALSE(host_server_uuid(host));
  host.answer("sysinfo", R"({"UUID":"44454c4c-3000-1010-8038-b1c04f4b3732"})");
  EXPECT_EQ(host_server_uuid(host)->to_string(), "44454c4c-3000-1010-8038-b1c04f4b3732");
}

// Only the first line with the marker counts. In the second case it holds nothing but spaces, so
// the result is nothing, even though a later line does have a value.
TEST(HarvestPassword, TakesTheFirstMarkedLineTrimmedAndNothingWhenZloginFails) {
  const struct {
    std::string_view log;
    std::optional<std::string> password;
  } cases[] = {
      {"created root, password:  h4rd-to-guess \n", "h4rd-to-guess"},
      {"password:   \npassword: later\n", std::nullopt},
      {"no marker here\n", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto found = password_in_log(c.log);
    EXPECT_EQ(found ? std::optional(found->expose()) : std::nullopt, c.password) << c.log;
  }

  FakeHost host;
  const auto zone = testing::zone_id(3);
  // The answer is registered under the full command text, so this must match what harvest_password
  // runs, word for word.
  const auto command = fmt::format("zlogin {} grep password: {}", zone, CORVELD_BOOTSTRAP_LOG);
  EXPECT_FALSE(harvest_password(host, zone, CORVELD_BOOTSTRAP_LOG));
  host.answer(command, "", 1, "zlogin: zone not found");
  EXPECT_FALSE(harvest_password(host, zone, CORVELD_BOOTSTRAP_LOG));
  host.answer(command, "root password: pw\n");
  EXPECT_EQ(harvest_password(host, zone, CORVELD_BOOTSTRAP_LOG)->expose(), "pw");
}

}  // namespace
}  // namespace corveladm::setup
