// The disk requests of an instance create: their JSON form, the storage-class policy, and the
// rules that resolve, merge and settle them.
#include "corveld-store/compute/instance_disks.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "corvel-record/debug.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/schema.hpp"
#include "corvel-record/value.hpp"

namespace corvel::store {
namespace {

// Runs small JSON disk requests through the functions that settle an instance create's disks, and
// compares each outcome with an exact text or value. Most tests are tables whose last column holds
// either the settled result or the refusal message, so rewording a message or reordering two
// checks fails a case. Requests enter through disks_of and data_disks_of, which call value() and
// so need text that parses; bad JSON is tested on NewDisk directly. Resolving, merging with a
// package and applying a policy are tested as separate steps, and applying a policy is the one
// that edits its input lists in place.
std::vector<NewDisk> disks_of(std::string_view json) {
  return record::from_json<std::vector<NewDisk>>(json).value();
}

// The second list of a create has its own entry type, with just size_bytes, replicas and tier: no
// role, type or storage class. Rules that name a class for these entries therefore have to work it
// out from the tier and the policy.
std::vector<NewDataDisk> data_disks_of(std::string_view json) {
  return record::from_json<std::vector<NewDataDisk>>(json).value();
}

// An absent field and an explicit null read alike, and both are written back as null. The column
// in an error is where the bad value ends: in {"role":"data","replicas":256} the digits end at
// column 29. The reader refuses 256 because it does not fit a uint8_t, yet takes 4, since the
// limit of 2 or 3 copies belongs to later checks.
TEST(NewDisk, ReadsOnlyWhatWasGiven) {
  const struct {
    std::string_view json, want;
  } cases[] = {
      {R"({"role":"data"})",
       R"({"role":"data","type":null,"storage_class":null,"size_bytes":null,"replicas":null,)"
       R"("tier":null})"},
      {R"({"role":"boot","type":null,"replicas":4,"size_bytes":10737418240})",
       R"({"role":"boot","type":null,"storage_class":null,"size_bytes":10737418240,"replicas":4,)"
       R"("tier":null})"},
      {"{}", "missing field `role` at line 1 column 2"},
      {R"({"role":"data","replicas":256})",
       "invalid value: integer `256`, expected u8 at line 1 column 29"},
      {R"({"role":"data","type":"Local"})",
       "unknown variant `Local`, expected `local` or `replicated` at line 1 column 29"},
      {R"({"role":"data","storage_class":"replicated"})",
       "unknown variant `replicated`, expected one of `local`, `replicated_standard`, "
       "`replicated_performance` at line 1 column 43"},
      {"true", "invalid type: boolean `true`, expected struct NewDisk at line 1 column 4"},
  };
  for (const auto& c : cases) {
    auto disk = record::from_json<NewDisk>(c.json);
    // One string stands for both outcomes, so a case that parses when it should fail shows its
    // JSON in the mismatch.
    EXPECT_EQ(disk ? record::to_json(*disk) : disk.error().message(), c.want) << c.json;
  }
}

// A missing type follows the storage class, and with no class either it becomes Local. A type that
// was given stays, even against the class; reporting that clash is left to resolve_instance_disks
// and apply_storage_classes.
TEST(NewDisk, WithTypeSettlesOnlyAMissingType) {
  // The type field is an optional, so the dereference relies on with_type() having filled it. The
  // lambda returns the type by value, so nothing refers to the temporary vector afterwards.
  auto type_of = [](std::string_view json) { return *disks_of(json)[0].with_type().type; };
  EXPECT_EQ(type_of(R"([{"role":"data","storage_class":"replicated_standard"}])"),
            DiskType::Replicated);
  EXPECT_EQ(type_of(R"([{"role":"data","storage_class":"local"}])"), DiskType::Local);
  EXPECT_EQ(type_of(R"([{"role":"data"}])"), DiskType::Local);
  EXPECT_EQ(type_of(R"([{"role":"data","type":"local","storage_class":"replicated_performance"}])"),
            DiskType::Local);
}

// A default policy offers local storage alone but still carries a copy count of 3. With no
// replicated class enabled, default_replicated() is empty, so callers need a fallback of their
// own.
TEST(StorageClassPolicy, DefaultValidityAndReplicatedChoice) {
  const StorageClassPolicy local;
  EXPECT_EQ(record::to_json(local), R"({"enabled":["local"],"copies":3})");
  EXPECT_TRUE(local.offers(StorageClass::Local));
  EXPECT_FALSE(local.offers(StorageClass::ReplicatedStandard));
  EXPECT_EQ(local.default_replicated(), std::nullopt);
  // Performance is chosen although Standard is listed first, so the choice is not simply the first
  // replicated class in the list.
  EXPECT_EQ(
      StorageClassPolicy({StorageClass::ReplicatedStandard, StorageClass::ReplicatedPerformance})
          .default_replicated(),
      StorageClass::ReplicatedPerformance);

  // An empty want means the policy is valid. The case with no classes and 7 copies breaks two
  // rules and gets the message about the classes, which fixes the order of the checks.
  const struct {
    std::string_view json, want;
  } cases[] = {
      {R"({"enabled":["local","local"],"copies":3})",
       "storage_classes.enabled names a class twice"},
      {R"({"enabled":[],"copies":7})", "storage_classes.enabled must name at least one class"},
      {R"({"enabled":["local"],"copies":1})", "storage_classes.copies must be 2 or 3"},
      {R"({"enabled":["local"],"copies":4})", "storage_classes.copies must be 2 or 3"},
      {R"({"enabled":["replicated_standard"],"copies":2})", ""},
  };
  for (const auto& c : cases) {
    // The value() call before validate() shows that reading accepts all of these policies, even
    // the bad ones. Code that loads a policy has to call validate() itself to have these rules
    // applied.
    auto valid = record::from_json<StorageClassPolicy>(c.json).value().validate();
    EXPECT_EQ(valid ? "" : valid.error().message(), c.want) << c.json;
  }

  std::vector classes{StorageClass::ReplicatedPerformance, StorageClass::Local,
                      StorageClass::ReplicatedStandard};
  // The sort uses the type's own less-than, which ranks local, then standard, then performance.
  // Changing how the classes compare would change the order in which sorted lists are written.
  std::ranges::sort(classes);
  EXPECT_EQ(record::to_json(classes),
            R"(["local","replicated_standard","replicated_performance"])");
}

// Both ends of the size range are accepted: 1073741824 bytes is 1 GiB and 17592186044416 is 16
// TiB. One byte under 1 GiB fails, as does 1610612736, which is 1.5 GiB and so not a whole number.
// The entry of 16 TiB plus 1 GiB also asks for 9 replicas, and the size is reported first. Two
// disks that are each valid still fail on the count.
TEST(DataDisks, ValidateCountSizeAndCopies) {
  const struct {
    std::string_view json, want;
  } cases[] = {
      {"[]", ""},
      {R"([{"size_bytes":1073741824}])", ""},
      {R"([{"size_bytes":17592186044416,"replicas":2}])", ""},
      {R"([{"size_bytes":1073741823}])",
       "data disk 0: size must be a whole number of GiB from 1 GiB to 16 TiB"},
      {R"([{"size_bytes":0}])",
       "data disk 0: size must be a whole number of GiB from 1 GiB to 16 TiB"},
      {R"([{"size_bytes":1610612736}])",
       "data disk 0: size must be a whole number of GiB from 1 GiB to 16 TiB"},
      {R"([{"size_bytes":17593259786240,"replicas":9}])",
       "data disk 0: size must be a whole number of GiB from 1 GiB to 16 TiB"},
      {R"([{"size_bytes":1073741824,"replicas":1}])", "data disk 0: replicas must be 2 or 3"},
      {R"([{"size_bytes":1073741824,"replicas":4}])", "data disk 0: replicas must be 2 or 3"},
      {R"([{"size_bytes":1073741824},{"size_bytes":1073741824}])",
       "an instance may have at most 1 data disks"},
  };
  for (const auto& c : cases) {
    auto valid = validate_data_disks(data_disks_of(c.json));
    EXPECT_EQ(valid ? "" : valid.error().message(), c.want) << c.json;
  }
}

// Two disks are passed here although validate_data_disks allows one, so data_disk_rows does not
// enforce the limit itself. Names and descriptions come from the position in the list, counted
// from zero.
TEST(DataDisks, RowsAreNamedInOrderOnFreshVolumes) {
  const auto tenant = Uuid::random(), project = Uuid::random(), instance = Uuid::random();
  const auto now = Time::from_unix(1'700'000'000);
  auto rows = data_disk_rows(
      data_disks_of(R"([{"size_bytes":1073741824},{"size_bytes":2147483648,"replicas":2,)"
                    R"("tier":"standard"}])"),
      "web", tenant, project, instance, now);
  // Stops the test on a wrong count, because the lines below index both rows.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "data0");
  EXPECT_EQ(rows[1].description, "Data disk 1 for instance web");
  EXPECT_EQ(rows[1].kind, DiskKind::Data);
  EXPECT_EQ(rows[1].size_bytes, 2147483648u);
  // A data disk starts blank, so its row names no source image.
  EXPECT_FALSE(rows[1].source_image_id);
  EXPECT_EQ(rows[1].tenant_id, tenant);
  EXPECT_EQ(rows[1].instance_id, instance);
  EXPECT_EQ(rows[1].created_at, now);
  const auto& first = *rows[0].backing.get_if<DiskBacking::DorvaBlock>();
  const auto& second = *rows[1].backing.get_if<DiskBacking::DorvaBlock>();
  // The first disk gives neither replicas nor tier and gets 3 copies on tier 1. The second asks
  // for 2 copies on standard, which is stored as tier 2. The backing holds the tier as a number,
  // while requests use its name.
  EXPECT_EQ(std::tie(first.n, first.tier, second.n, second.tier),
            std::make_tuple(uint8_t{3}, uint8_t{1}, uint8_t{2}, uint8_t{2}));
  EXPECT_NE(rows[0].id, rows[1].id);
  EXPECT_NE(first.volume, second.volume);
  // The volume has an identity of its own and does not reuse the disk's id, so code must not look
  // up one by the other.
  EXPECT_NE(first.volume, rows[0].id);
}

// Several requests break more than one rule, which fixes the order. A type that disagrees with the
// class is reported before 9 replicas, and 1 replica before a missing size. The size and count
// limits run on the combined data disks, which is why those messages say "data disk 0" and why one
// disk from each list makes two, over the limit of 1. A boot disk with a tier but no type counts
// as local, so the tier is refused.
TEST(InstanceDisks, ResolveGivesEveryRefusalInOrder) {
  const struct {
    std::string_view disks, data_disks, want;
  } cases[] = {
      {"[]", "[]", "boot none, replication none, data []"},
      {R"([{"role":"boot","tier":"standard"}])", "[]",
       "disk 0: replicas and tier are for replicated disks"},
      {R"([{"role":"boot"},{"role":"boot"}])", "[]", "an instance has one boot disk"},
      {R"([{"role":"data","storage_class":"local","type":"replicated","replicas":9}])", "[]",
       "disk 0: type and storage_class disagree"},
      {R"([{"role":"boot"},{"role":"data","storage_class":"replicated_standard",)"
       R"("tier":"performance"}])",
       "[]", "disk 1: tier and storage_class disagree"},
      {R"([{"role":"data","type":"replicated","replicas":1}])", "[]",
       "disk 0: replicas must be 2 or 3"},
      {R"([{"role":"data","size_bytes":1073741824}])", "[]",
       "disk 0: local data disks are not available yet"},
      {R"([{"role":"data","type":"replicated"}])", "[]", "disk 0: a data disk needs a size"},
      {R"([{"role":"data","type":"replicated","size_bytes":1073741824}])", "[]",
       "boot none, replication none, data [1073741824 none none]"},
      {R"([{"role":"data","storage_class":"replicated_standard","size_bytes":17592186044416}])",
       "[]", "boot none, replication none, data [17592186044416 none standard]"},
      {R"([{"role":"data","type":"replicated","size_bytes":17592186044417}])", "[]",
       "data disk 0: size must be a whole number of GiB from 1 GiB to 16 TiB"},
      {R"([{"role":"data","type":"replicated","size_bytes":0}])", "[]",
       "data disk 0: size must be a whole number of GiB from 1 GiB to 16 TiB"},
      {R"([{"role":"data","type":"replicated","size_bytes":1073741824}])",
       R"([{"size_bytes":1073741824}])", "an instance may have at most 1 data disks"},
      {R"([{"role":"boot","type":"replicated"}])", R"([{"size_bytes":1073741824}])",
       "an instance with a replicated boot disk cannot have data disks yet"},
      {R"([{"role":"boot","size_bytes":5}])", R"([{"size_bytes":1073741824,"replicas":2}])",
       "boot 5, replication none, data [1073741824 2 none]"},
      {R"([{"role":"boot","storage_class":"replicated_standard","replicas":2}])", "[]",
       "boot none, replication 2 standard, data []"},
  };
  // Flattens a result into one line so that it can share the want column with the messages.
  // "replication none" means a local boot disk, whereas "none none" after replication would be a
  // replicated one with both choices left open.
  auto text = [](const ResolvedInstanceDisks& r) {
    auto opt = [](const auto& v) {
      // Values with a wire_name, such as the tier, print by that name and the rest print as
      // numbers. The branch not taken is never compiled for the type, so to_string need not accept
      // a tier. It also prints a uint8_t as digits, where a stream would print a character.
      if constexpr (requires { wire_name(*v); }) {
        return v ? std::string(wire_name(*v)) : std::string("none");
      } else {
        return v ? std::to_string(*v) : std::string("none");
      }
    };
    std::string data;
    for (const auto& d : r.data_disks) {
      data += fmt::format("{}{} {} {}", data.empty() ? "" : ", ", d.size_bytes, opt(d.replicas),
                          opt(d.tier));
    }
    return fmt::format("boot {}, replication {}, data [{}]", opt(r.boot_size_bytes),
                       r.boot_replication ? fmt::format("{} {}", opt(r.boot_replication->replicas),
                                                        opt(r.boot_replication->tier))
                                          : "none",
                       data);
  };
  for (const auto& c : cases) {
    auto resolved = resolve_instance_disks(disks_of(c.disks), data_disks_of(c.data_disks));
    EXPECT_EQ(resolved ? text(*resolved) : resolved.error().message(), c.want) << c.disks;
  }
}

// No replication at all gives a zvol, while an empty BootReplication gives a replicated block
// volume with the defaults filled in. The two must not be confused: an empty struct still means
// replicated.
TEST(InstanceDisks, BootBackingDefaultsToThreeCopiesOnPerformance) {
  EXPECT_TRUE(boot_disk_backing(std::nullopt).is<DiskBacking::Zvol>());
  auto backing = boot_disk_backing(BootReplication{});
  const auto& block = *backing.get_if<DiskBacking::DorvaBlock>();
  // The volume id is generated by the call, so the expected text takes it from the result. The
  // doubled braces are how fmt writes a single one.
  EXPECT_EQ(record::to_debug(backing),
            fmt::format("DorvaBlock {{ volume: {}, n: 3, tier: 1, kept_zvol: false }}",
                        block.volume.to_string()));
  auto standard = boot_disk_backing(BootReplication{2, DataDiskTier::Standard});
  EXPECT_EQ(standard.get_if<DiskBacking::DorvaBlock>()->tier, 2);
  EXPECT_EQ(standard.get_if<DiskBacking::DorvaBlock>()->n, 2);
}

// The sizes 1 to 4 serve as labels that show which package entry survived; they are far below 1
// GiB, so this step does not check sizes. Boot and data are filled separately, and the boot disk
// comes first in the result.
TEST(InstanceDisks, PackageDisksFillOnlyWhatTheCreateLeavesOut) {
  const auto package =
      disks_of(R"([{"role":"data","size_bytes":1},{"role":"boot","size_bytes":2},)"
               R"({"role":"boot","size_bytes":3},{"role":"data","size_bytes":4}])");
  auto sizes = [](const std::vector<NewDisk>& disks) {
    std::vector<uint64_t> out;
    for (const auto& disk : disks) out.push_back(disk.size_bytes.value_or(0));
    return out;
  };
  // With nothing asked for, the package's first boot disk (2) moves to the front, its second (3)
  // is dropped, and both data disks (1 and 4) follow in their order.
  EXPECT_EQ(sizes(with_package_disks({}, {}, package)), (std::vector<uint64_t>{2, 1, 4}));
  // One data disk in the request replaces all of the package's data disks, so 1 and 4 are gone,
  // while the boot disk is still filled in.
  EXPECT_EQ(sizes(with_package_disks(disks_of(R"([{"role":"data","size_bytes":9}])"), {}, package)),
            (std::vector<uint64_t>{2, 9}));
  // An entry in the separate data disk list also counts as having chosen data disks. The result
  // holds only the boot disk, because that list is not merged into this one.
  EXPECT_EQ(sizes(with_package_disks({}, data_disks_of(R"([{"size_bytes":1}])"), package)),
            (std::vector<uint64_t>{2}));
  EXPECT_EQ(sizes(with_package_disks(disks_of(R"([{"role":"boot","size_bytes":7}])"), {}, package)),
            (std::vector<uint64_t>{7, 1, 4}));
}

// Both lists break the rule and the message is about disks, so that list is checked first. The
// bare boot entry passes, since it sets neither replicas nor tier, and the index names the entry
// that does.
TEST(InstanceDisks, TenantRefusalLooksAtDisksFirst) {
  auto refusal =
      tenant_disk_refusal(disks_of(R"([{"role":"boot"},{"role":"data","tier":"standard"}])"),
                          data_disks_of(R"([{"size_bytes":1,"replicas":2}])"));
  EXPECT_EQ(refusal.error().message(),
            "disk 1: choose a storage_class; the silo sets replicas and tier");
  refusal = tenant_disk_refusal({}, data_disks_of(R"([{"size_bytes":1,"replicas":2}])"));
  EXPECT_EQ(refusal.error().message(),
            "data disk 0: choose a storage_class; the silo sets replicas and tier");
  // The result is true when there is no refusal, the reverse of what the function's name suggests
  // in a condition.
  EXPECT_TRUE(tenant_disk_refusal(disks_of(R"([{"role":"boot","storage_class":"local"}])"), {}));
}

// The policy decides copies and tier: under the standard policy a request for 3 replicas is
// rewritten to 2 on standard. An empty list still implies a local boot disk, so a policy without
// local refuses it. With enforce off nothing is refused for not being offered, and a replicated
// disk under the local policy falls back to performance with the policy's 3 copies.
TEST(InstanceDisks, ApplyStorageClasses) {
  const StorageClassPolicy local;
  const StorageClassPolicy standard{{StorageClass::ReplicatedStandard}, 2};
  const StorageClassPolicy both{{StorageClass::Local, StorageClass::ReplicatedStandard}, 2};
  const struct {
    std::string_view disks, data_disks;
    // A reference, so the policies have to be declared before the table and outlive it.
    const StorageClassPolicy& policy;
    bool enforce;
    std::string_view want;
  } cases[] = {
      {"[]", "[]", local, true, "[] []"},
      {"[]", "[]", standard, true, "the boot disk: this silo does not offer local storage"},
      {R"([{"role":"data","type":"replicated","replicas":3}])", "[]", local, false,
       R"([{"role":"data","type":"replicated","storage_class":"replicated_performance",)"
       R"("size_bytes":null,"replicas":3,"tier":"performance"}] [])"},
      {R"([{"role":"data","type":"replicated"}])", "[]", local, false,
       R"([{"role":"data","type":"replicated","storage_class":"replicated_performance",)"
       R"("size_bytes":null,"replicas":3,"tier":"performance"}] [])"},
      {R"([{"role":"boot","type":"replicated","replicas":3}])", R"([{"size_bytes":1}])", standard,
       true,
       R"([{"role":"boot","type":"replicated","storage_class":"replicated_standard",)"
       R"("size_bytes":null,"replicas":2,"tier":"standard"}] )"
       R"([{"size_bytes":1,"replicas":2,"tier":"standard"}])"},
      {R"([{"role":"boot","type":"replicated"}])", "[]", local, true,
       "disk 0: this silo does not offer replicated storage"},
      {R"([{"role":"boot","tier":"standard"}])", "[]", standard, true,
       "disk 0: this silo does not offer local storage"},
      {R"([{"role":"boot"}])", R"([{"size_bytes":1}])", local, true,
       "data disk 0: this silo does not offer replicated storage"},
      {R"([{"role":"boot"}])", R"([{"size_bytes":1,"tier":"performance"}])", both, true,
       "data disk 0: this silo does not offer replicated_performance storage"},
      {R"([{"role":"boot","type":"local","storage_class":"replicated_standard"}])", "[]", standard,
       true, "disk 0: type and storage_class disagree"},
  };
  for (const auto& c : cases) {
    // Named variables made anew for each case, because apply_storage_classes rewrites both lists
    // and the check then reads them back.
    auto disks = disks_of(c.disks);
    auto data_disks = data_disks_of(c.data_disks);
    auto applied = apply_storage_classes(disks, data_disks, c.policy, c.enforce);
    EXPECT_EQ(applied ? record::to_json(disks) + " " + record::to_json(data_disks)
                      : applied.error().message(),
              c.want)
        << c.disks;
  }
}

// Entries are rewritten one by one with no rollback. After the refusal of disk 1, disk 0 already
// carries its class and disk 1 is untouched, so a caller that needs the original request after a
// failure must keep a copy.
TEST(InstanceDisks, ApplyRewritesTheEntriesBeforeARefusal) {
  auto disks = disks_of(R"([{"role":"boot"},{"role":"data","type":"replicated"}])");
  std::vector<NewDataDisk> data_disks;
  EXPECT_FALSE(apply_storage_classes(disks, data_disks, StorageClassPolicy{}, true));
  EXPECT_EQ(disks[0].storage_class, StorageClass::Local);
  EXPECT_EQ(disks[1].storage_class, std::nullopt);
}

// The schema hides where a disk is stored, while the stored JSON keeps it. Disk gives
// source_image_id a default of null; DiskView has no such default, and adds storage_class as a
// required field.
TEST(Disk, PublishedFormsLeaveTheBackingOut) {
  const auto settings = record::SchemaSettings::data_model();
  const auto disk = record::schema_of<Disk>(settings);
  EXPECT_EQ(record::to_json(disk["required"]),
            R"(["created_at","description","id","instance_id","kind","name","project_id",)"
            R"("size_bytes","tenant_id"])");
  EXPECT_EQ(record::to_json(disk["properties"]["source_image_id"]["default"]), "null");
  EXPECT_FALSE(disk["properties"].find("backing"));
  const auto view = record::schema_of<DiskView>(settings);
  EXPECT_EQ(record::to_json(view["required"]),
            R"(["created_at","description","id","instance_id","kind","name","project_id",)"
            R"("size_bytes","storage_class","tenant_id"])");
  EXPECT_FALSE(view["properties"]["source_image_id"].find("default"));
  // The schema states the range of 2 to 3, although the reader itself takes any uint8_t, so
  // publishing the limit does not enforce it.
  EXPECT_EQ(record::to_json(record::schema_of<NewDisk>(settings)["properties"]["replicas"]),
            R"({"description":"Replicated only: copies of each block, 3 (the default) or 2.",)"
            R"("format":"uint8","maximum":3.0,"minimum":2.0,"type":["integer","null"]})");

  // The stored record keeps its backing, and one written before it existed is a zvol.
  Disk stored{.backing = DiskBacking::MovingToDorvaBlock{.n = 2, .tier = 2, .switching = true}};
  auto reread = record::from_json<Disk>(record::to_json(stored));
  ASSERT_TRUE(reread) << reread.error().message();
  EXPECT_EQ(*reread, stored);
  auto value = record::to_value(stored);
  // Removes the key from the parsed tree to imitate an older record. Reading it must give a zvol;
  // another default would misplace the disks of such records.
  value.as_object()->take("backing");
  EXPECT_TRUE(record::from_value<Disk>(value).value().backing.is<DiskBacking::Zvol>());
  // A kind this code does not know reads as unknown instead of failing. Writing it back gives
  // "unknown", so the original word is lost.
  EXPECT_EQ(record::to_json(record::from_json<DiskBacking>(R"({"kind":"tape"})").value()),
            R"({"kind":"unknown"})");
}

}  // namespace
}  // namespace corvel::store
