/*
 * Checks how an approved configuration plan and the command-line flags are merged into the flat
 * options of setup. Addresses have two exclusive sources: the plan's genesis allocations when its
 * control network has an infra range, or the flags when it has none. The first test takes the
 * allocation route and the second the flag route, and each then alters its plan step by step to
 * reach the refusals. Because the plan is carried along, a later expectation also depends on the
 * earlier edits.
 */
#include "corveladm/setup/lower.hpp"

#include <gmock/gmock.h>

namespace corveladm::setup {
namespace {

using ::testing::ElementsAre;
namespace config = corvel::config;

/// A production plan on the network "lab" (no "admin"), with an infra range and allocations.
config::Plan allocated_plan() {
  config::Plan plan;
  plan.networks["lab"] = config::NetworkPlan{
      .cidr = "10.8.0.0/24", .gateway = "10.8.0.1", .infra_range = {{"10.8.0.10", "10.8.0.39"}}};
  plan.networks["zz"] = config::NetworkPlan{.cidr = "10.7.0.0/24"};
  plan.control_plane =
      config::ControlPlanePlan{.genesis_allocations = {{"corvel-fdb0", "10.8.0.10"},
                                                       {"corvel-corveld", "10.8.0.11"},
                                                       {"corvel-dorvad0", "10.8.0.12"}}};
  // A cluster name of blanks only has to come out as no name at all.
  plan.dorva = config::DorvaPlan{.cluster_name = "  "};
  plan.resolvers = {"10.8.0.53", "10.8.0.54"};
  // 4097 MiB is one over 4 GiB and must round up to 5, while 4096 stays at 4; rounding down would
  // give a zone less memory than planned.
  plan.zone_sizes = config::ZoneSizes{.fdb = {.memory_mib = 4097, .quota_gib = 30},
                                      .corveld = {.memory_mib = 4096, .quota_gib = 20}};
  return plan;
}

TEST(Lower, TheAllocationsOfTheControlNetworkOwnTheAddresses) {
  auto plan = allocated_plan();
  const auto opts =
      lower_to_opts(plan, SetupOpts{.image_dir = Path("/images"), .yes = true}).take();
  EXPECT_EQ(opts.fdb_ip, "10.8.0.10");
  EXPECT_EQ(opts.corveld_ip, "10.8.0.11");
  EXPECT_THAT(opts.dorvad_ips, ElementsAre("10.8.0.12"));
  EXPECT_EQ(opts.profile, "production");
  EXPECT_EQ(opts.controller_nic_tag, "lab");
  EXPECT_EQ(opts.netmask, "255.255.255.0");
  EXPECT_EQ(opts.gateway, "10.8.0.1");
  // Of the two resolvers in the plan, the first is used.
  EXPECT_EQ(opts.resolver, "10.8.0.53");
  EXPECT_TRUE(opts.with_dorvad && opts.no_clickhouse && !opts.with_clickhouse);
  EXPECT_FALSE(opts.dorva_cluster_name);
  EXPECT_FALSE(opts.dns01_provider);
  EXPECT_EQ(opts.fdb_memory_gb, 5u);
  EXPECT_EQ(opts.corveld_memory_gb, 4u);
  EXPECT_EQ(opts.fdb_disk_gb, 30u);
  EXPECT_EQ(opts.image_dir, Path("/images"));
  EXPECT_TRUE(opts.yes);

  // Adding a booter without allocating an address for corvel-booter0 makes the plan incomplete.
  plan.booter = config::BooterPlan{};
  EXPECT_EQ(lower_to_opts(plan, {}).error().message(),
            "the approved plan has no genesis allocation for corvel-booter0");
  // The booter is still unallocated here, so this also fixes the order: conflicting flags are
  // refused before missing allocations are reported.
  EXPECT_EQ(lower_to_opts(plan, SetupOpts{.corveld_ip = "10.8.0.50"}).error().message(),
            "answers with admin.infra_range own the control-plane allocations; remove "
            "--fdb-ip/--corveld-ip");
}

TEST(Lower, WithoutAnInfraRangeTheFlagsGiveTheAddresses) {
  config::Plan plan;
  plan.networks["admin"] = config::NetworkPlan{.cidr = "10.8.0.0/24", .host_private = true};
  plan.dorva = config::DorvaPlan{.cluster_name = "objects"};
  EXPECT_THAT(lower_to_opts(plan, SetupOpts{.corveld_ip = "10.8.0.3"}).error().message(),
              ::testing::StartsWith("answers-driven apply needs admin.infra_range or --fdb-ip"));

  // The IPv6 address for corveld is accepted although the network is IPv4, whereas an IPv4 flag
  // outside the cidr is refused below.
  auto opts = lower_to_opts(plan, SetupOpts{.fdb_ip = "10.8.0.2", .corveld_ip = "fd00::3"}).take();
  EXPECT_EQ(opts.profile, "poc");
  EXPECT_EQ(opts.host_private_cidr, "10.8.0.0/24");
  // Dorvad is switched on with no addresses yet; lowering does not invent them.
  EXPECT_TRUE(opts.with_dorvad && opts.dorvad_ips.empty() && !opts.clickhouse_ip);
  EXPECT_EQ(opts.dorva_cluster_name, "objects");

  EXPECT_EQ(lower_to_opts(plan, SetupOpts{.fdb_ip = "10.9.0.5", .corveld_ip = "10.8.0.3"})
                .error()
                .message(),
            "--fdb-ip 10.9.0.5 is not inside the declared control network 10.8.0.0/24");
  plan.clickhouse = config::ClickhousePlan{};
  EXPECT_EQ(lower_to_opts(plan, SetupOpts{.fdb_ip = "10.8.0.2", .corveld_ip = "10.8.0.3"})
                .error()
                .message(),
            "answers-driven ClickHouse needs admin.infra_range or --clickhouse-ip");
  // Without this reset the ClickHouse address would still be missing, and the cidr error could not
  // be tested on its own.
  plan.clickhouse.reset();
  plan.networks["admin"].cidr = "fd00::/64";
  EXPECT_EQ(lower_to_opts(plan, SetupOpts{.fdb_ip = "10.8.0.2", .corveld_ip = "10.8.0.3"})
                .error()
                .joined(),
            "parsing control-network cidr `fd00::/64`: not an IPv4 network");
  EXPECT_EQ(lower_to_opts(config::Plan{}, {}).error().message(),
            "the answers document resolved no network to place the control plane on (declare an "
            "`admin` network with a cidr)");
}

}  // namespace
}  // namespace corveladm::setup
