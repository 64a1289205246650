#include "corvel-setupd/service/storage/storage_inputs.hpp"

#include <gtest/gtest.h>

#include "corvel-setupd/service/network/host_resolvers.hpp"

namespace corvel::setupd::storage {
namespace {

TEST(StorageInputs, StagedDisksInPoolOrder) {
  const host_resources::resources::ZpoolSpec system{
      .name = "zones", .vdevs = {{"mirror", {"a", "b"}}, {"mirror", {"c", "a"}}}, .spares = {"e"}};
  const host_resources::resources::ZpoolSpec boot{.name = "bpool",
                                                  .vdevs = {{"mirror", {"f", "g"}}}};
  EXPECT_EQ(stage_disks(system, &boot),
            (std::vector<std::string>{"a", "b", "c", "a", "e", "f", "g"}));
  EXPECT_EQ(stage_disks(system, nullptr), (std::vector<std::string>{"a", "b", "c", "a", "e"}));
}

TEST(StorageInputs, VolumeSizesAndTheirCaps) {
  const struct {
    uint64_t memory;
    std::optional<uint64_t> usable;
    Volumes volumes;
  } cases[] = {
      {262'144, uint64_t{1} << 40, {131'072, 8'192, true}},
      {262'144, std::nullopt, {262'144, 8'192, false}},
      {262'144, uint64_t{1} << 33, {2'048, 1'024, true}},
      {1'024, uint64_t{1} << 33, {1'024, 1'024, true}},
      {1'024, uint64_t{1} << 40, {1'024, 8'192, false}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(volume_sizes(c.memory, c.usable, "Estimated dump size: 4G\n"), c.volumes) << c.memory;
  EXPECT_EQ(capped_volumes_note({131'072, 8'192, true}),
            "Swap is 128 GiB and the crash dump volume 8 GiB, less than this machine's memory "
            "would ask for, to leave the pool for instances.");

  config::Plan plan;
  plan.node.emplace();
  plan.node->storage.emplace();
  config::Facts facts;
  EXPECT_FALSE(planned_volumes(plan, facts, ""));
  facts.memory_mib = 4096;
  EXPECT_EQ(planned_volumes(plan, facts, ""), (Volumes{4096, 1024, false}));
  facts.pool.emplace();
  EXPECT_FALSE(planned_volumes(plan, facts, ""));
}

TEST(StorageInputs, AdminAddressHostnameAndResolvers) {
  config::Plan plan;
  EXPECT_FALSE(admin_address(plan));
  EXPECT_FALSE(plan_hostname(plan));
  plan.node.emplace();
  plan.node->hostname = "headnode1";
  plan.node->addresses["admin"] = {.ip = "192.0.2.10", .prefix_len = 24};
  EXPECT_EQ(admin_address(plan)->ip, "192.0.2.10");
  EXPECT_EQ(plan_hostname(plan), "headnode1");
  plan.networks["admin"].host_private = true;
  EXPECT_FALSE(admin_address(plan));

  config::Answers answers;
  EXPECT_EQ(answers_resolvers(answers), (std::array<std::string, 2>{"8.8.8.8", "8.8.4.4"}));
  answers.datacenter.emplace();
  answers.datacenter->definition.resolvers = {"8.8.4.4"};
  EXPECT_EQ(answers_resolvers(answers), (std::array<std::string, 2>{"8.8.4.4", "8.8.4.4"}));
}

}  // namespace
}  // namespace corvel::setupd::storage
