/*
 * Checks how the installer finds out that a machine already holds a system, and what it then tells
 * the operator. The text of zpool import is parsed into pools with their devices, which are
 * matched against disks and turned into messages or exit codes. The later tests cover findings
 * about a plan that cannot be built and the choice of the pool to boot from. LISTING is shared by
 * the parsing and matching tests, so a change to it affects both.
 */
#include "corvel-setupd/service/storage/installed.hpp"

#include <gtest/gtest.h>

namespace corvel::setupd::storage {
namespace {

// What `zpool import` prints for two pools, the second without an id.
constexpr std::string_view LISTING =
    "   pool: zones\r\n"
    "     id: 123\r\n"
    "  state: ONLINE\n"
    " action: The pool can be imported using its name or numeric identifier.\n"
    " config:\n"
    "\n"
    "\tzones       ONLINE\n"
    "\t  mirror-0  ONLINE\n"
    "\t    c1t0d0  ONLINE\n"
    "\t    c1t1d0s0  ONLINE\n"
    "\tid: 9\n"
    "        c9t9d9  ONLINE\n"
    "\t\n"
    "   pool: data\n"
    " config:\n"
    "\tdata  ONLINE\n"
    "\t  c2t0d0p1  ONLINE\n"
    "   pool: Zones\n";

TEST(ImportListing, PoolsIdsAndDevices) {
  // Device rows are those that start with a tab, so the tab-indented "id: 9" becomes the device
  // "id:" and leaves the pool's id at 123, while the row indented by spaces is skipped. The row
  // with a tab and nothing else adds no device. A pool's own name and its mirror rows are kept
  // among the devices.
  EXPECT_EQ(importable_pools(LISTING),
            (std::vector<ImportablePool>{
                {.name = "zones",
                 .id = "123",
                 .devices = {"zones", "mirror-0", "c1t0d0", "c1t1d0s0", "id:"}},
                {.name = "data", .devices = {"data", "c2t0d0p1"}},
                {.name = "Zones"},
            }));
  // Rows ahead of the first pool line belong to no pool and are dropped.
  EXPECT_TRUE(importable_pools("\tc1t0d0\nid: 4\n").empty());
  // Names are compared exactly: "Zones" differs in case and does not count.
  EXPECT_EQ(installed_pools(LISTING).size(), 1u);
  // "zones2" is no match, but two pools that share the name bpool are both kept.
  EXPECT_EQ(installed_pools(" pool: zones2\n pool: bpool \n pool: bpool\n").size(), 2u);

  // Success ignores what was written to the error output. Exit status 1 with nothing but blanks
  // means that there are no pools, while any output is used even when the status is 2. No status
  // stands for a process ended by a signal.
  const struct {
    std::optional<int> code;
    std::string_view out, err, result;
  } cases[] = {
      {0, "", "noise", ""},
      {1, "", " \n", ""},
      {1, "", "no pools available\n",
       "/usr/sbin/zpool import failed (exit status 1): no pools available"},
      {2, " pool: a\n", "bad", " pool: a\n"},
      {std::nullopt, "", "",
       "/usr/sbin/zpool import failed (killed by a signal) and printed nothing"},
  };
  for (const auto& c : cases) {
    const auto listing = import_listing(c.code, c.out, c.err);
    EXPECT_EQ(listing ? *listing : listing.error().joined(), c.result);
  }
  // zones is returned although bpool is listed ahead of it.
  EXPECT_EQ(imported_installed_pool(true, "bpool\nzones\n", "").value(), "zones");
  EXPECT_EQ(imported_installed_pool(true, "data\n", "").value(), std::nullopt);
}

TEST(DiskMatching, TheFirstDiskInOrderAndItsSlices) {
  // The disks are tried in the order given. c2t0d0 belongs to data, which is no installed pool, so
  // the search moves on to c1t1d0, found through its slice c1t1d0s0.
  EXPECT_EQ(installed_pool_on(LISTING, {"c2t0d0", "c1t1d0"}),
            std::pair(std::string("c1t1d0"), std::string("zones")));
  // The reverse search: c1t0d0 is passed over because its pool is an installed one, and c2t0d0
  // matches through c2t0d0p1.
  EXPECT_EQ(other_pool_on(LISTING, {"c1t0d0", "c2t0d0"})->first, "c2t0d0");
  EXPECT_EQ(other_pool_on(LISTING, {"c1t0d0", "c2t0d0"})->second.name, "data");
  // The first name is longer than the device, the second stops in the middle of its number, and
  // the third stands on a row that is not read as a device.
  for (std::string_view disk : {"c1t0d01", "c1t1d", "c9t9d9"})
    EXPECT_FALSE(installed_pool_on(LISTING, {std::string(disk)})) << disk;
  EXPECT_FALSE(other_pool_on(LISTING, {}));
}

TEST(InstalledMessages, LabelsAndCommands) {
  // With an id the import command uses it, which still works when two pools share a name; without
  // one it falls back to the name. The destroy command takes the name in both cases.
  const ImportablePool zones{.name = "zones", .id = "123"};
  const ImportablePool bpool{.name = "bpool"};
  EXPECT_EQ(installed_on_disks({zones}),
            "This machine is already installed: its disks hold the ZFS pool \"zones\" (id 123). "
            "The installer has not changed any disk. Detach the install media and restart the "
            "machine to boot the installed system. To install over it instead, destroy that pool "
            "first: zpool import -N -f 123 && zpool destroy zones.");
  // Pools with the same name are listed separately and not merged.
  EXPECT_NE(installed_on_disks({zones, bpool, bpool})
                .find("the ZFS pools \"zones\" (id 123) and \"bpool\" and \"bpool\". "),
            std::string::npos);
  // Within a pair, && runs the destroy only after a successful import; the semicolon keeps the
  // pairs independent of each other.
  EXPECT_NE(
      installed_on_disks({zones, bpool})
          .find("destroy those pools first: zpool import -N -f 123 && zpool destroy zones; zpool "
                "import -N -f bpool && zpool destroy bpool."),
      std::string::npos);
  // Without known disks the phrase "on disks" is left out.
  EXPECT_TRUE(
      already_imported("zones", {})
          .starts_with("This machine is already installed: the ZFS pool \"zones\" is imported."));
  EXPECT_TRUE(already_imported("zones", {"c1", "c2"})
                  .starts_with("This machine is already installed: the ZFS pool \"zones\" on disks "
                               "c1, c2 is imported."));
  EXPECT_TRUE(holds_other_pool("c2t0d0", {.name = "data"})
                  .find("and run zpool import -N -f data && zpool destroy data. If") !=
              std::string::npos);

  // An empty value is enough, but the line must start at the first column. is_installer_line below
  // differs: it ignores blanks around the line.
  EXPECT_TRUE(booted_as_installer("console=ttya\ncorvel_installer=\n"));
  EXPECT_FALSE(booted_as_installer(" corvel_installer=yes\n"));
  EXPECT_TRUE(is_installer_line(" corvel_installer=yes"));
  EXPECT_TRUE(is_installer_line("zpools=\"corvel-installer-no-import\" "));
  EXPECT_FALSE(is_installer_line("zpools=\"other\""));
}

TEST(StorageRefusals, FindingsOfThePlan) {
  config::Plan plan;
  plan.node.emplace();
  config::Facts bare;
  config::Facts imported;
  imported.pool.emplace();
  // Joins the code, path and message of a finding into one string, with an empty string for no
  // finding, so that each case is a single comparison.
  const auto finding = [&](const config::Facts& facts, std::string_view bootparams) {
    auto made = storage_refusal(plan, facts, bootparams);
    return made ? fmt::format("{} {}: {}", made->code, made->path, made->message) : "";
  };
  EXPECT_EQ(finding(bare, ""),
            "installer/system-pool-unbuildable /nodes/0/storage: the plan does not say how to "
            "build the system pool; declare a layout or name the pool's disks");
  // The plan still has no storage section, but with a pool in the facts that is no finding.
  EXPECT_EQ(finding(imported, ""), "");

  plan.node->storage = config::StoragePlan{.action = config::StorageAction::Create,
                                           .vdevs = {{.kind = "mirror", .devices = {"c1", "c2"}}}};
  EXPECT_EQ(finding(bare, ""), "");
  // The same plan that just passed is refused here, because neither pool is bootable and read-only
  // media cannot be booted from later.
  EXPECT_TRUE(finding(bare, "corvel_installer=1")
                  .starts_with("installer/system-pool-unbuildable /nodes/0/storage: the install "
                               "media is read-only"));
  // This boot pool also has no vdevs, but its name is checked first. The path now points at the
  // boot section.
  plan.node->storage->boot = config::BootPoolPlan{.pool = "boot"};
  EXPECT_EQ(finding(bare, "corvel_installer=1"),
            "installer/system-pool-unbuildable /nodes/0/storage/boot: the plan names the boot pool "
            "\"boot\"; this installer makes \"bpool\"");
  // The boot pool is valid now, so the clash with a bootable zones is the one fault left.
  plan.node->storage->boot =
      config::BootPoolPlan{.pool = "bpool", .vdevs = {{"mirror", {"c3", "c4"}}}};
  plan.node->storage->bootable = true;
  EXPECT_EQ(finding(bare, ""),
            "installer/system-pool-unbuildable /nodes/0/storage/bootable: the plan makes zones "
            "bootable and creates the boot pool bpool beside it; the machine boots from one pool");
  // With zones as the single bootable pool, even read-only media gives no finding.
  plan.node->storage->boot.reset();
  EXPECT_EQ(finding(bare, "corvel_installer=1"), "");

  const std::vector<ImportablePool> installed = {{.name = "zones"}};
  EXPECT_EQ(installed_refusal(bare, installed)->code, "installer/already-installed");
  // A pool that is already imported suppresses this refusal, whatever the disks hold.
  EXPECT_FALSE(installed_refusal(imported, installed));
  EXPECT_FALSE(installed_refusal(bare, {}));

  const host_resources::resources::ZpoolSpec system{.name = "zones"};
  // Success with a null pointer: no pool is bootable, and without the installer parameter that is
  // allowed.
  EXPECT_EQ(pool_to_boot(system, nullptr, "").value(), nullptr);
  EXPECT_TRUE(pool_to_boot(system, nullptr, "corvel_installer=\n")
                  .error()
                  .joined()
                  .starts_with("the install media is read-only"));

  config::Facts unobservable = imported;
  unobservable.incumbent = config::Incumbent{.zones_unobservable = "zoneadm failed"};
  // The devices of both vdevs must appear in the message as one list, in order.
  unobservable.pool->vdevs = {{.kind = "mirror", .devices = {"c1", "c2"}}, {.devices = {"c3"}}};
  EXPECT_TRUE(installed_under_media(unobservable)
                  ->starts_with("This machine is already installed: the ZFS pool \"zones\" on "
                                "disks c1, c2, c3 is imported."));
  // The same pool without an incumbent is not reported.
  EXPECT_FALSE(installed_under_media(imported));
}

TEST(CheckDisks, ExitCodes) {
  // Exit status 0 means no installed pool, 2 means that one was found and 1 that the listing
  // failed, so a script can tell a failure from a find.
  EXPECT_EQ(disks_check(std::vector<ImportablePool>{}), std::pair(0, std::string()));
  EXPECT_EQ(disks_check(std::vector<ImportablePool>{{.name = "bpool"}}).first, 2);
  // The context goes in front of the cause, so the expected line reads from the general to the
  // specific.
  const Result<std::vector<ImportablePool>> failed =
      fail("killed").context("list the pools on this machine's disks");
  EXPECT_EQ(disks_check(failed),
            std::pair(1, std::string("corvel-setupd check-disks: list the pools on this machine's "
                                     "disks: killed\n")));
}

}  // namespace
}  // namespace corvel::setupd::storage
