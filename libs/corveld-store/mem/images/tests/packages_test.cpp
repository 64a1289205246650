// Package families: immutable versions, one active version a family, the refusals of the
// writers, and the last version number, which takes no successor.
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corveld-store/contract/image_store.hpp"
#include "corveld-store/contract/tenancy_store.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

// The cpu count is the one size that varies: a different number tells two versions apart, and 0
// makes a request that fails validation. The sizes are 1 GiB and 10 GiB; the 64-bit operand is
// needed because 10 << 30 does not fit in a 32-bit int.
NewPackage shape(std::string name, uint32_t cpu = 2) {
  return {.name = std::move(name),
          .cpu = cpu,
          .memory_bytes = uint64_t{1} << 30,
          .disk_bytes = uint64_t{10} << 30};
}

class Packages : public StoreTest {
 protected:
  void SetUp() override {
    silo = store.tenancy().create_silo({.name = "acme"}).value().id;
    other = store.tenancy().create_silo({.name = "other"}).value().id;
  }

  /// The versions of the family as "version:active", by version.
  std::vector<std::string> family(std::string_view name) {
    std::vector<std::string> out;
    // The listing comes sorted by version, so the strings can be compared in order without sorting
    // them here. Only the fixture's first silo is read.
    for (const Package& p : images.list_package_versions(silo, name).value())
      out.push_back(fmt::format("{}:{}", p.version, p.active ? "active" : "retired"));
    return out;
  }

  ImageStore& images = store.images();
  Uuid silo, other;
};

TEST_F(Packages, UpdatesAppendVersionsAndMoveTheActiveOne) {
  const Package v1 = images.create_package(silo, shape("small")).value();
  EXPECT_EQ(v1.version, 1U);
  EXPECT_TRUE(v1.active);
  EXPECT_EQ(images.get_package(v1.id).value(), v1);
  // Families are separate in each silo: the same name starts again at version 1 and does not
  // clash.
  EXPECT_EQ(images.create_package(other, shape("small")).value().version, 1U);

  const Package v2 = images.update_package(silo, shape("small", 4)).value();
  EXPECT_EQ(v2.version, 2U);
  EXPECT_NE(v2.id, v1.id);
  // One update did both steps: it retired version 1 and made version 2 active.
  EXPECT_EQ(family("small"), (std::vector<std::string>{"1:retired", "2:active"}));
  EXPECT_EQ(images.get_active_package(silo, "small").value(), v2);
  EXPECT_EQ(images.get_package(v1.id).value().cpu, 2U);  // the old version is as it was

  // Reinstating while another is active is refused; retire first. The version number follows
  // the highest stored, not the active one.
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(images.set_package_active(v1.id, true)),
                                    "conflict: package \"small\" already has an active version "
                                    "in this silo"));
  // With version 2 retired the family has no index entry, so the lookup below finds nothing
  // although both versions are still stored.
  images.set_package_active(v2.id, false).value();
  EXPECT_EQ(store_text(images.get_active_package(silo, "small")), "not found");
  images.set_package_active(v1.id, true).value();
  // Activating the version that is already active is accepted, since the index entry it meets is
  // its own.
  images.set_package_active(v1.id, true).value();
  images.set_package_active(v2.id, false).value();  // not the indexed one: v1 stays active
  EXPECT_EQ(images.get_active_package(silo, "small").value().id, v1.id);
  // Version 1 is the active one here, yet the new number is 3 because 2 is the highest stored.
  EXPECT_EQ(images.update_package(silo, shape("small")).value().version, 3U);
  EXPECT_EQ(family("small"), (std::vector<std::string>{"1:retired", "2:retired", "3:active"}));

  // A family with no active version gets one; the list shows each family's active version.
  images.create_package(silo, shape("large")).value();
  const Package large = images.get_active_package(silo, "large").value();
  images.set_package_active(large.id, false).value();
  // "large" has just lost its active version, so only "small" is listed.
  EXPECT_EQ(images.list_packages(silo).value().size(), 1U);
  // There is no active predecessor to retire, and the number still follows the retired version 1.
  EXPECT_EQ(images.update_package(silo, shape("large")).value().version, 2U);
  EXPECT_EQ(images.list_packages(silo).value().size(), 2U);
  EXPECT_TRUE(images.list_packages(Uuid{}).value().empty());
  // Names match by exact case and within one silo, so neither this lookup nor the next finds the
  // family "large".
  EXPECT_EQ(store_text(images.get_active_package(silo, "Large")), "not found");
  EXPECT_EQ(store_text(images.get_active_package(other, "large")), "not found");
}

TEST_F(Packages, RefusalsLeaveTheStateAsItWas) {
  const Package small = images.create_package(silo, shape("small")).value();
  const Package newer = images.create_package(silo, shape("newer")).value();
  const Package last = images.create_package(silo, shape("last")).value();
  // The seed edits the records directly to reach two states that the calls in this test do not
  // produce: a disk class the store does not know, and a version number with no successor.
  store.seed([&](Inner& inner) {
    (void)inner.compute->packages.modify(newer.id,
                                         [](Package& p) { p.disk_class = DiskClass::Unknown; });
    // The family has reached the largest version a version number holds.
    (void)inner.compute->packages.modify(
        last.id, [](Package& p) { p.version = std::numeric_limits<uint32_t>::max(); });
  });
  const Uuid nobody = Uuid::parse("00000000-0000-4000-8000-0000000000ff").value();
  // Updating the family and retiring the version are both expected to give this text, which names
  // the stored v1 and not the version that would have followed it.
  const std::string newer_text =
      "conflict: package \"newer\" v1 was written by a newer control plane; supersede, retire, "
      "or reinstate it from that version";

  struct Case {
    std::string what;
    std::function<std::string()> run;
    std::string want;
  };
  // The first case has two faults, an empty name and a missing silo, and fixes that the name is
  // reported first. The cpu count of 0 passes the name check and fails later, when the finished
  // package is validated and before the active version is retired.
  const std::vector<Case> cases{
      {"an empty name before a missing silo",
       [&] { return store_text(images.create_package(nobody, shape(""))); },
       "conflict: package is empty"},
      {"a 64-byte name",
       [&] { return store_text(images.update_package(silo, shape(std::string(64, 'p')))); },
       "conflict: package exceeds 63 bytes (64 given)"},
      {"a missing silo", [&] { return store_text(images.create_package(nobody, shape("a"))); },
       "not found"},
      {"a family that exists",
       [&] { return store_text(images.create_package(silo, shape("small"))); },
       "conflict: package \"small\" already exists in this silo; use update to publish a new "
       "version"},
      {"an update of no family",
       [&] { return store_text(images.update_package(silo, shape("none"))); }, "not found"},
      {"an update of another silo's family",
       [&] { return store_text(images.update_package(other, shape("small"))); }, "not found"},
      {"an invalid version",
       [&] { return store_text(images.update_package(silo, shape("small", 0))); },
       "conflict: cpu must be greater than zero"},
      {"a successor of a newer control plane's version",
       [&] { return store_text(images.update_package(silo, shape("newer"))); }, newer_text},
      {"a retirement of it", [&] { return store_text(images.set_package_active(newer.id, false)); },
       newer_text},
      {"a version after the last",
       [&] { return store_text(images.update_package(silo, shape("last"))); },
       "conflict: package \"last\" is at version 4294967295, the last one; create a new package "
       "instead"},
      {"a missing version", [&] { return store_text(images.set_package_active(nobody, true)); },
       "not found"},
  };
  // `run` is called inside the comparison, so what each refusal leaves behind is compared with the
  // state just before it.
  for (const Case& c : cases) EXPECT_UNCHANGED(store, EXPECT_EQ(c.run(), c.want) << c.what);
  // Two of the refused writes aimed at this family in this silo, a second create and an invalid
  // update; its first version is still active and equal to the record first returned.
  EXPECT_EQ(images.get_active_package(silo, "small").value(), small);
}

}  // namespace
}  // namespace corvel::store::mem
