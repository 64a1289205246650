// The instance family's reads, listings and setters through the store: the node index that
// follows the host, the tag rules and the port generations they bump, the backfills.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corveld-store/contract/instance_store.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

using namespace std::chrono_literals;

// Checks the reads, listings and setters on instance records that are seeded directly, so no NIC,
// disk or charge comes with them. `SetUp` puts six instances in place, and the tests then change
// them through the store and look at both the returned record and the indexes or counters beside
// it. Refusals and injected faults are wrapped so that the state before and after is compared. The
// clock is moved by hand, which makes the update stamp testable.
Uuid id(uint8_t n) {
  return test_id(0x1e, n);
}

// Numbers from 100 up keep these clear of the instances 1 to 6 and of the ids below 100 that tests
// use for things that do not exist.
const Uuid PROJECT = id(100);
const Uuid IMAGE = id(101);
const Uuid CN_A = id(102);
const Uuid CN_B = id(103);
const Uuid VPC = id(104);

// Sorts the ids so that a listing can be compared without relying on its order. The page walk does
// not use it, because there the order is part of what is checked.
std::vector<Uuid> ids_of(std::vector<Instance> instances) {
  std::vector<Uuid> ids;
  for (const Instance& instance : instances) ids.push_back(instance.id);
  std::ranges::sort(ids);
  return ids;
}

class Instances : public StoreTest {
 protected:
  // Instances 1 to 5 in the project from the image, 6 elsewhere; 1 to 3 on node A.
  void SetUp() override {
    store.seed([&](Inner& inner) {
      for (uint8_t n = 1; n <= 6; ++n) {
        Instance instance{.id = id(n),
                          .project_id = n <= 5 ? PROJECT : id(99),
                          .name = fmt::format("vm{}", n),
                          .image_id = n <= 5 ? IMAGE : id(98),
                          .created_at = clock.now(),
                          .updated_at = clock.now()};
        // Instances 4 to 6 have no host, which the brand backfill relies on for its refusal.
        if (n <= 3) instance.host_cn_uuid = CN_A;
        (void)inner.compute->instances.put(instance.id, instance);
      }
    });
  }

  InstanceStore& instances = store.instances();
};

TEST_F(Instances, ListingsAndPagesByProjectImageAndNode) {
  const std::vector<Uuid> placed{id(1), id(2), id(3)};
  EXPECT_EQ(ids_of(instances.list_instances_by_cn(CN_A).value()), placed);
  EXPECT_EQ(ids_of(instances.list_instances_for_cn(CN_A).value()), placed);
  EXPECT_EQ(ids_of(instances.list_instances_by_image(IMAGE).value()).size(), 5U);
  EXPECT_EQ(ids_of(instances.list_instances_in_project(PROJECT).value()).size(), 5U);
  EXPECT_EQ(instances.list_all_instances().value().size(), 6U);
  EXPECT_TRUE(instances.list_instances_by_cn(CN_B).value().empty());
  EXPECT_TRUE(instances.list_instances_in_project(id(97)).value().empty());

  // Five instances in pages of two come as 2, 2 and 1. The cursor is the last id of the page
  // before, and a repeated or skipped id at a page border would show in `walked`.
  for (const InstanceListFilter& filter :
       {InstanceListFilter::project(PROJECT), InstanceListFilter::image(IMAGE)}) {
    std::vector<Uuid> walked;
    std::optional<Uuid> after;
    for (bool more = true; more;) {
      const Page<Instance> page = instances.list_instances_page(filter, after, 2).value();
      for (const Instance& instance : page.items) walked.push_back(instance.id);
      after = page.last;
      more = page.has_more;
    }
    // Compared unsorted, so pages have to run in ascending id order for the cursor to work.
    EXPECT_EQ(walked, (std::vector<Uuid>{id(1), id(2), id(3), id(4), id(5)}));
  }
  // A page size of 0 still returns one item. After instance 1 the node has 2 and 3 left, so the
  // page holds 2 and reports more; an empty page would leave a caller's walk without progress.
  const Page<Instance> on_a =
      instances.list_instances_page(InstanceListFilter::cn(CN_A), id(1), 0).value();
  EXPECT_EQ(ids_of(on_a.items), (std::vector<Uuid>{id(2)}));
  EXPECT_TRUE(on_a.has_more);
  EXPECT_EQ(instances.list_instances_page(InstanceListFilter::cn(CN_B), {}, 5).value().count, 0U);
}

TEST_F(Instances, TheNodeIndexFollowsTheHost) {
  // Moves the clock past the seeded stamp, so that `updated_at` can match only if the setter wrote
  // it.
  clock.sleep(1s);
  const Instance moved = instances.set_instance_host_cn(id(1), CN_B).value();
  EXPECT_EQ(moved.host_cn_uuid, CN_B);
  EXPECT_EQ(moved.updated_at, clock.now());
  EXPECT_EQ(ids_of(instances.list_instances_by_cn(CN_B).value()), (std::vector<Uuid>{id(1)}));
  ASSERT_TRUE(instances.set_instance_host_cn(id(1), std::nullopt));
  store.inspect([](const Inner& inner) {
    // The node's key itself has to go with its last instance. An empty set left behind would
    // differ from an index rebuilt from the records.
    EXPECT_FALSE(inner.compute->instances.instances_by_cn.entries().contains(CN_B));
  });
  EXPECT_UNCHANGED(
      store, EXPECT_EQ(store_text(instances.set_instance_host_cn(id(50), CN_A)), "not found"));
  // An injected fault must leave the host and the index alone, like an ordinary refusal.
  store.fail_next("set_instance_host_cn", 1);
  EXPECT_UNCHANGED(store, EXPECT_FALSE(instances.set_instance_host_cn(id(2), CN_B)));
}

TEST_F(Instances, TagsReplaceWholeAndBumpThePortGenerations) {
  // VPC is listed twice on purpose: the generation is bumped per entry, and duplicates are not
  // merged.
  const std::vector<Uuid> vpcs{VPC, VPC, id(105)};
  const Instance tagged = instances.set_instance_tags(id(1), {{"role", "web"}}, vpcs).value();
  EXPECT_EQ(tagged.tags, (InstanceTags{{"role", "web"}}));
  store.inspect([](const Inner& inner) {
    EXPECT_EQ(inner.net->port_generations.at(VPC), 3U);  // none counts as 1, bumped twice
    EXPECT_EQ(inner.net->port_generations.at(id(105)), 2U);
  });
  // At the largest value the bump has to stay put. Wrapping to 0 would make a newer generation
  // look older.
  store.seed([](Inner& inner) { inner.net->port_generations[VPC] = UINT64_MAX; });
  // An empty set of tags clears the earlier `role`, since the new set replaces the old one and is
  // not merged into it.
  EXPECT_TRUE(instances.set_instance_tags(id(1), {}, std::vector<Uuid>{VPC}).value().tags.empty());
  store.inspect(
      [](const Inner& inner) { EXPECT_EQ(inner.net->port_generations.at(VPC), UINT64_MAX); });

  const struct {
    InstanceTags tags;
    std::string refusal;
  } cases[] = {
      {{{"-x", "v"}}, "conflict: Tag key \"-x\" must start with a letter or a digit."},
      {{{"ok", "a\x7f"}}, "conflict: The value of tag \"ok\" cannot contain control characters."},
  };
  for (const auto& c : cases) {
    // The tags are checked before the generations move. VPC already sits at its maximum, so it is
    // id(105), at 2, that would reveal a bump made too early.
    EXPECT_UNCHANGED(
        store, EXPECT_EQ(store_text(instances.set_instance_tags(id(1), c.tags, vpcs)), c.refusal));
  }
  // The tags are valid here, so the missing instance is what refuses, again without a bump.
  EXPECT_UNCHANGED(
      store, EXPECT_EQ(store_text(instances.set_instance_tags(id(50), {}, vpcs)), "not found"));
}

TEST_F(Instances, BrandAndTraitsAreFilledOnceAndRepackagingReplacesThem) {
  // A brand is backfilled only from not-applicable, and only by the node that hosts it.
  EXPECT_FALSE(instances.backfill_instance_brand(id(1), InstanceBrand::Bhyve, CN_B).value());
  // Instance 4 has no host, so no node may fill in its brand.
  EXPECT_FALSE(instances.backfill_instance_brand(id(4), InstanceBrand::Bhyve, CN_A).value());
  EXPECT_TRUE(instances.backfill_instance_brand(id(1), InstanceBrand::Bhyve, CN_A).value());
  // The right node, but the brand is no longer not-applicable. A backfill reports this as false
  // and not as an error.
  EXPECT_FALSE(instances.backfill_instance_brand(id(1), InstanceBrand::Lx, CN_A).value());
  // The plain setter has no such condition and overwrites Bhyve.
  ASSERT_TRUE(instances.set_instance_brand(id(1), InstanceBrand::Lx));
  EXPECT_EQ(instances.get_instance(id(1)).value().brand, InstanceBrand::Lx);

  const Traits ssd{{"disk", TraitValue{std::string("ssd")}}};
  const Uuid package = id(110);
  // The package passed in has to match the instance's `billing_id`. It has none yet, so `package`
  // fails and `std::nullopt` on the next line succeeds.
  EXPECT_FALSE(instances.backfill_instance_traits(id(2), package, ssd).value());
  EXPECT_TRUE(instances.backfill_instance_traits(id(2), std::nullopt, ssd).value());
  // The traits were filled by the call before, so this one changes nothing.
  EXPECT_FALSE(instances.backfill_instance_traits(id(2), std::nullopt, {}).value());

  clock.sleep(1s);
  const Instance repackaged = instances.repackage_instance(id(2), package, {}).value();
  EXPECT_EQ(repackaged.billing_id, package);
  // The empty traits given replace the `ssd` ones, as they belonged to the former package.
  EXPECT_TRUE(repackaged.traits.empty());
  EXPECT_LT(repackaged.updated_at, clock.now());  // repackaging leaves the stamp
  // Possible again because repackaging emptied the traits, and now with `package`, which is the
  // current `billing_id`.
  EXPECT_TRUE(instances.backfill_instance_traits(id(2), package, ssd).value());

  // A missing instance is an error for the backfills too, unlike the false they give when there is
  // nothing to fill.
  for (const auto& refused :
       {store_text(instances.set_instance_brand(id(50), InstanceBrand::Kvm)),
        store_text(instances.backfill_instance_brand(id(50), InstanceBrand::Kvm, CN_A)),
        store_text(instances.backfill_instance_traits(id(50), std::nullopt, ssd)),
        store_text(instances.repackage_instance(id(50), package, ssd))}) {
    EXPECT_EQ(refused, "not found");
  }
}

}  // namespace
}  // namespace corvel::store::mem
