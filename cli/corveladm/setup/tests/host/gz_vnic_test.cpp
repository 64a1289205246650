#include "corveladm/setup/gz_vnic.hpp"

#include <filesystem>

#include <gmock/gmock.h>
#include <sys/stat.h>

#include "corvel-base/process.hpp"
#include "host-resources/live/real_host.hpp"
#include "host-resources/setup.hpp"
#include "support/standin.hpp"

namespace corveladm::setup {
namespace {

using namespace host_resources::resources;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

const group::HostNetworkSpec NET{
    .stub = "corvel0", .vnic = "cpgz0", .address = "192.168.250.1", .prefix_len = 24};

// Builds a new Setup on each call, so planning and destroying cannot lean on state kept in the
// object that did the apply.
host_resources::setup::Setup boot_set(const std::shared_ptr<RealHost>& host) {
  host_resources::setup::Setup setup;
  setup.root.add(group::network_group(host, NET));
  setup.root.add(gz_vnic_boot_group(host, NET));
  return setup;
}

// Returns 0 when the path cannot be read, so a missing file fails a mode check like any wrong
// mode.
uint32_t mode_of(std::string_view path) {
  struct stat info{};
  return ::stat(std::string(path).c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

corvel::ProcessOutput boot_script(std::vector<std::string> words) {
  // The interpreter and the script go in front of the caller's words; an empty list therefore runs
  // the script with no argument.
  words.insert(words.begin(), {"/bin/bash", std::string(gz_vnic::SCRIPT)});
  return corvel::run_process({.argv = std::move(words), .timeout = std::chrono::seconds(60)})
      .value();
}

TEST(GzVnicBoot, IsInstalledBesideTheNetworkAndRemovedWithIt) {
  const auto host = std::make_shared<RealHost>(corvel::open_host().value());
  ASSERT_TRUE(boot_set(host).apply(true));
  EXPECT_EQ(mode_of(gz_vnic::SCRIPT), 0755u);
  EXPECT_EQ(mode_of(gz_vnic::MANIFEST), 0644u);
  EXPECT_TRUE(std::filesystem::exists("/opt/custom/smf/corvel-gz-vnic-corvel-gz-vnic.xml"));
  EXPECT_TRUE(host->is_enabled("site/corvel-gz-vnic").value());
  // Planning again straight after the apply must find no changes, or each later setup run would
  // repeat the work.
  for (const auto& set : boot_set(host).plan_changes(false).value()) {
    EXPECT_FALSE(set.has_changes()) << set.id;
  }

  ASSERT_TRUE(boot_set(host).destroy(true));
  EXPECT_FALSE(std::filesystem::exists("/opt/corvel/corvel-gz-vnic"));
  EXPECT_FALSE(std::filesystem::exists("/opt/custom/smf/corvel-gz-vnic-corvel-gz-vnic.xml"));
  // Removal takes the service's own directory but leaves the parent /opt/corvel.
  EXPECT_TRUE(std::filesystem::exists("/opt/corvel"));
  EXPECT_FALSE(host->exists("site/corvel-gz-vnic").value());
}

TEST(GzVnicBoot, TheStartMethodMakesOnlyWhatIsMissing) {
  const auto host = std::make_shared<RealHost>(corvel::open_host().value());
  ASSERT_TRUE(boot_set(host).apply(true));
  // Only the address goes; the VNIC stays, so the start method has just one thing to make.
  ASSERT_TRUE(host->addr_delete("cpgz0/v4"));
  const auto before = corvel::testing::fake_calls("dladm").size();

  EXPECT_TRUE(boot_script({"start"}).status.success());
  EXPECT_EQ(corvel::testing::fake_calls("ipadm").back(),
            R"(["create-addr", "-t", "-T", "static", "-a", "192.168.250.1/24", "cpgz0/v4"])");
  EXPECT_EQ(corvel::testing::fake_calls("dladm").size(), before + 1);  // show-vnic alone
  EXPECT_TRUE(host->addr_exists("cpgz0/v4").value());

  EXPECT_TRUE(boot_script({"stop"}).status.success());
  EXPECT_TRUE(boot_script({"status"}).status.success());
  // Without an argument the script prints its usage on stderr and exits with 2.
  const auto usage = boot_script({});
  EXPECT_EQ(usage.status.code, 2);
  EXPECT_THAT(
      usage.err,
      HasSubstr("usage: /opt/corvel/corvel-gz-vnic/bin/corvel-gz-vnic {start|stop|status}"));
}

}  // namespace
}  // namespace corveladm::setup
