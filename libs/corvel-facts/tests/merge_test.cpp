/*
 * Checks how one sysinfo document is joined with the rows of the other tools, by calling `merge`
 * on values built in the test, so no tool runs. Tests that need just sysinfo and zones go through
 * `merged`; the others pass links, aggregations, disks and vdevs themselves. The last test writes
 * the merged facts as a JSON snapshot and reads them back.
 */
#include <gmock/gmock.h>

#include "corvel-facts/gather.hpp"
#include "corvel-record/json.hpp"

namespace corvel_facts {
namespace {

Value info(std::string_view json) {
  return corvel::record::from_json(json).value();
}

// The four empty arguments are, in order, the links, the aggregations, the disks and the system
// pool's vdevs.
Facts merged(std::string_view sysinfo, const std::vector<ZoneFact>& zones = {}) {
  return merge(info(sysinfo), {}, {}, {}, {}, zones);
}

// A string must be digits with at most a leading plus; a number must be written without fraction
// or exponent, so 2e0 leaves the count unset. A count over 32 bits keeps its low bits: 4294967298
// is 2^32 + 2 and gives 2.
TEST(Merge, CountsAreWholeNumbersOrDigitStrings) {
  const std::pair<std::string_view, std::optional<uint32_t>> cases[] = {
      {R"("2")", 2},   {"2", 2},        {R"("+2")", 2},        {R"("2.0")", std::nullopt},
      {R"("-2")", {}}, {R"(" 2")", {}}, {"2.5", std::nullopt}, {"-2", std::nullopt},
      {R"("")", {}},   {"true", {}},    {"4294967298", 2},     {"2e0", std::nullopt},
  };
  for (const auto& [written, sockets] : cases) {
    EXPECT_EQ(merged(fmt::format(R"({{"CPU Socket Count": {}}})", written)).cpu->sockets, sockets)
        << written;
  }
  // The 64-bit field takes 2^64 - 1 in full. One more does not wrap, unlike the socket count, but
  // leaves the field unset.
  EXPECT_EQ(merged(R"({"MiB of Memory": "18446744073709551615"})").memory_mib, UINT64_MAX);
  EXPECT_EQ(merged(R"({"MiB of Memory": 18446744073709551616})").memory_mib, std::nullopt);
}

// Sizes in GiB are multiplied by 2^30, so 4 gives 4294967296. A member of the wrong kind is left
// unset, such as "yes" for the encryption or 7 for a version, while an empty string is kept as a
// value.
TEST(Merge, ThePoolComesFromZpoolAndItsSizeSaturates) {
  const auto facts = merged(
      R"({"Zpool": "zones", "Zpool Size in GiB": 4, "Zpool Encrypted": "yes",
          "Zpool Creation": "1767225600", "UUID": "u", "Live Image": "", "KVQ Version": 7})");
  ASSERT_TRUE(facts.pool);
  EXPECT_EQ(facts.pool->name, "zones");
  EXPECT_EQ(facts.pool->size_bytes, 4294967296u);
  EXPECT_EQ(facts.pool->encrypted, std::nullopt);
  EXPECT_EQ(facts.pool->created, 1767225600u);
  EXPECT_EQ(facts.pool->bootable, std::nullopt);
  EXPECT_EQ(facts.identity->server_uuid, "u");
  EXPECT_EQ(facts.platform->live_image, "");
  EXPECT_EQ(facts.platform->kvq_version, std::nullopt);
  EXPECT_EQ(facts.facts_version, "0.1");

  // 17179869184 is 2^34, and times 2^30 that is 2^64, one more than the field can hold.
  EXPECT_EQ(merged(R"({"Zpool": "z", "Zpool Size in GiB": 17179869184})").pool->size_bytes,
            UINT64_MAX);
  // A pool name that is no string means no pool, even with a size given; the other sections are
  // there though empty.
  const auto no_pool = merged(R"({"Zpool": 1, "Zpool Size in GiB": 4})");
  EXPECT_FALSE(no_pool.pool);
  EXPECT_TRUE(no_pool.identity && no_pool.platform && no_pool.cpu);
}

// For ixgbe1 the first of two link rows counts and overrides the "down" of sysinfo, while of two
// aggregations holding it the later one counts.
TEST(Merge, NicsJoinSysinfoWithTheLinksAndAggregations) {
  const auto facts =
      merge(info(R"({"Network Interfaces": {
      "ixgbe1": {"MAC Address": "0:8:20:AB:cd:1", "ip4addr": "10.0.0.5", "Link Status": "down",
                 "NIC Names": ["admin", 3, "external"]},
      "e1000g0": {"MAC Address": "not a mac", "ip4addr": "", "Link Status": "up"},
      "e1000g1": {"Link Status": 1}}})"),
            {{"ixgbe1", "up", 10000}, {"ixgbe1", "down", 1}, {"e1000g1", "unknown", 0}},
            {{"aggr0", {"ixgbe1"}}, {"aggr1", {"ixgbe1", "e1000g0"}}}, {}, {}, {});

  ASSERT_EQ(facts.nics.size(), 3u);
  // The NICs are sorted by name, though ixgbe1 is written first.
  const auto& [e0, e1, ix] = std::tie(facts.nics[0], facts.nics[1], facts.nics[2]);
  EXPECT_EQ(e0.name, "e1000g0");
  EXPECT_EQ(e0.mac, std::nullopt);
  EXPECT_TRUE(e0.ip4addrs.empty());
  EXPECT_EQ(e0.link_up, true);
  // With no link row the speed stays unset and the state falls back to sysinfo; e1000g1 has a row,
  // so its speed is a plain 0.
  EXPECT_EQ(e0.speed_mbps, std::nullopt);
  EXPECT_EQ(e0.aggregated_into, "aggr1");

  EXPECT_EQ(e1.link_up, false);
  EXPECT_EQ(e1.speed_mbps, 0u);

  // Each octet is padded to two digits and put in lower case.
  EXPECT_EQ(ix.mac, "00:08:20:ab:cd:01");
  EXPECT_EQ(ix.ip4addrs, std::vector<std::string>{"10.0.0.5"});
  EXPECT_EQ(ix.link_up, true);
  EXPECT_EQ(ix.speed_mbps, 10000u);
  EXPECT_EQ(ix.tags, (std::vector<std::string>{"admin", "external"}));
  EXPECT_EQ(ix.aggregated_into, "aggr1");
}

// The pool holds the slice c1t0d0s0, which does not make c1t0d0 a member here. Slices are matched
// only for the other pools, in `mark_other_pools`.
TEST(Merge, DisksAreMembersOfTheSystemPoolByExactName) {
  const auto facts = merge(info("{}"), {}, {},
                           {{"SCSI", "c0t5000CCA02A3B1234d0", "HGST", "", 10, true, false},
                            {"NVME", "c1t0d0", "", "P", 20, false, true}},
                           {{"mirror", {"c1t0d0s0", "c0t5000CCA02A3B1234d0"}}}, {});
  ASSERT_EQ(facts.disks.size(), 2u);
  EXPECT_EQ(facts.disks[0].pool_member, true);
  EXPECT_EQ(facts.disks[0].wwn, "5000CCA02A3B1234");
  EXPECT_EQ(facts.disks[0].product, "");
  EXPECT_EQ(facts.disks[0].removable, true);
  EXPECT_EQ(facts.disks[1].pool_member, false);
  EXPECT_EQ(facts.disks[1].boot_media, std::nullopt);
  EXPECT_EQ(facts.disks[1].ssd, true);
}

// The control plane is recognised by a zone's alias, and a zone without an alias does no harm.
// Zones that could not be observed still give an incumbent, to carry the reason.
TEST(Merge, TheIncumbentIsThereOnlyWithZones) {
  EXPECT_FALSE(merged("{}").incumbent);
  const ZoneFact cp{.alias = "corvel-fdb0"}, web{.alias = "web1"}, bare{.uuid = "u"};
  EXPECT_EQ(merged("{}", {cp, web}).incumbent->has_control_plane, true);
  EXPECT_EQ(merged("{}", {web, bare}).incumbent->has_control_plane, false);
  EXPECT_EQ(merged("{}", {web}).incumbent->zones, std::vector<ZoneFact>{web});

  const auto unobservable = merge_observed(info("{}"), {}, {}, {}, {},
                                           {ObservedZones::Unobservable{"booted from media"}});
  ASSERT_TRUE(unobservable.incumbent);
  EXPECT_TRUE(unobservable.incumbent->zones.empty());
  EXPECT_EQ(unobservable.incumbent->has_control_plane, std::nullopt);
  EXPECT_EQ(unobservable.incumbent->zones_unobservable, "booted from media");
}

// Unset members and the empty NIC list are left out, but `cpu` and `platform` stay as empty
// objects.
TEST(Snapshot, IsWrittenWithSortedKeysAndWithoutAbsentMembers) {
  auto facts = merge(info(R"({"UUID": "u", "Zpool": "zones"})"), {}, {},
                     {{"SCSI", "c1t0d0", "ATA", "D", 1, false, false}}, {}, {});
  EXPECT_EQ(snapshot_document(facts).to_string(),
            R"({"cpu":{},"disks":[{"bus":"SCSI","device":"c1t0d0","pool_member":false,)"
            R"("product":"D","removable":false,"size_bytes":1,"ssd":false,"vendor":"ATA"}],)"
            R"("facts_version":"0.1","identity":{"server_uuid":"u"},"platform":{},)"
            R"("pool":{"name":"zones"}})");
  // What was left out must read back as unset or empty, or the two facts would differ.
  EXPECT_EQ(corvel::record::from_json<Facts>(snapshot_document(facts).to_string()).value(), facts);
}

}  // namespace
}  // namespace corvel_facts
