// What the resolver makes of this machine: its declaration, its links and its disks.

#include <gtest/gtest.h>

#include "corvel-base/text.hpp"
#include "corvel-config-core/tests/documents.hpp"

namespace corvel::config::test {
namespace {

// `findings` defaults to the empty text, so a row that omits it demands that no finding remains
// after the filter in plan_for.
struct Case {
  const char* declared;
  const char* planned;
  const char* findings = "";
};

/// The plan for these node sections, beside four networks of which two have a VLAN.
Plan plan_for(std::string_view nodes, const record::Value& facts) {
  // The answers are built from scratch instead of from an example, so that findings and bindings
  // come just from the sections in a row. Networks a and b are untagged, v1 and v2 tagged.
  auto answers = json(
      "{'config_version':'0.1','datacenter':{'networks':{'a':{},'b':{},'v1':{'vlan':1},'v2':{'vlan'"
      ":2}}}}");
  answers.set("nodes", json(nodes));
  Plan plan = plan_of(answers, facts);
  // Findings of other stages are dropped to keep the tables short. The filter must run before the
  // loop below, which strips the very prefix it looks for.
  std::erase_if(plan.findings,
                [](const Finding& finding) { return !finding.code.starts_with("resolve/"); });
  for (auto& finding : plan.findings) finding.code = replace_all(finding.code, "resolve/", "");
  return plan;
}

// The tiers run from server UUID over serial and MAC to a section without conditions. A stronger
// tier wins whatever the order of the sections.
TEST(Matching, TheFirstTierWithACandidateDecides) {
  auto facts = json(
      "{'identity':{'server_uuid':'u','serial':' s '},'nics':[{'name':'e0','mac':'2:0:0:0:0:a'}]}");
  // Serials are compared without the spaces around them but with their case, so 's ' matches and
  // 'S' does not. MACs match across separators, case and leading zeros. A wrong UUID does not rule
  // out a section whose MAC matches. Two sections in the same tier are ambiguous, and the
  // unconditional third does not then step in.
  const Case cases[] = {
      {"[{'id':'x'},{'id':'y','match':{'serial':'s'}},{'id':'z','match':{'server_uuid':'u'}}]",
       "z server-uuid"},
      {"[{'id':'x','match':{'mac':'2:0:0:0:0:a'}},{'id':'y','match':{'serial':'s '}}]", "y serial"},
      {"[{'id':'x'},{'id':'y','match':{'server_uuid':'other','mac':'02-00-00-00-00-0A'}}]",
       "y mac"},
      {"[{'id':'x','match':{'serial':'S'}},{'id':'y','match':{}}]", "y unconditional"},
      {"[{'match':{'serial':'s'}},{'match':{'serial':'s'}},{}]", "", "ambiguous-match@/nodes"},
      {"[{'match':{'serial':'t'}}]", "", "unmatched-node@/nodes"},
      {"[]", "", "node-section-required@/nodes"},
  };
  for (auto [declared, planned, findings] : cases) {
    Plan plan = plan_for(declared, facts);
    EXPECT_EQ(
        plan.node ? fmt::format("{} {}", *plan.node->declaration_id, *plan.node->matched_by) : "",
        planned);
    EXPECT_EQ(summary(plan.findings), findings) << declared;
  }
}

// Facts without an identity are reported at the root. A nil UUID is reported at the node section,
// which still matches because it has no conditions.
TEST(Matching, AMachineWithoutAUsableIdentityIsReported) {
  EXPECT_EQ(summary(plan_for("[{}]", json("{}")).findings), "facts-missing-identity@/");

  auto nil = json("{'identity':{'server_uuid':'00000000-0000-0000-0000-000000000000'}}");
  EXPECT_EQ(summary(plan_for("[{}]", nil).findings), "nil-server-uuid@/nodes/0");
}

TEST(Nics, BindingsBecomeLinksAndBonds) {
  // The bond aggr0 carries the MAC of its member m0, while the MAC of m1 belongs to m1 alone. e2
  // has the lower MAC but the later name, so the rows can tell the two orders apart.
  auto facts = json(R"({'identity': {'server_uuid': 'u'}, 'nics': [
    {'name': 'e1', 'mac': '0:0:0:0:0:2', 'link_up': true, 'speed_mbps': 10000},
    {'name': 'e2', 'mac': '0:0:0:0:0:1', 'link_up': false, 'speed_mbps': 10000},
    {'name': 'm0', 'mac': '0:0:0:0:0:3', 'link_up': true, 'speed_mbps': 25000, 'aggregated_into': 'aggr0'},
    {'name': 'm1', 'mac': '0:0:0:0:0:4', 'link_up': true, 'speed_mbps': 25000, 'aggregated_into': 'aggr0'},
    {'name': 'aggr0', 'mac': '0:0:0:0:0:3', 'speed_mbps': 50000}]})");
  // MAC :3 finds the bond, but :4 finds only a member and is refused. An untagged and a tagged
  // network may share e1; a second untagged one may not. `pick` takes e2, the lowest MAC. The huge
  // speed times 1000 passes 2^64 by 384, so a wrapped product would let links match. Naming m1 in
  // an aggregate yields the existing aggr0; a new bond becomes aggr1. Equal members let v1 and v2
  // share a bond despite other spelling, but 'lacp' set to 'off' makes them clash.
  const Case cases[] = {
      {"{'a':{'mac':'0:0:0:0:0:3'}}", "a=aggr0()50000"},
      {"{'a':{'mac':'0:0:0:0:0:4'},'b':{'mac':'0:0:0:0:0:9'}}", "",
       "nic-selector-hit-aggregated-member@a nic-missing-mac@b"},
      {"{'a':{'mac':'0:0:0:0:0:2'},'b':{'mac':'0:0:0:0:0:2'},'v1':{'mac':'0:0:0:0:0:2'}}",
       "a=e1()10000 v1=e1()10000", "nic-already-bound@b"},
      {"{'a':{'select':{'pick':'first'}},'b':{'select':{'speed_gbe':{'lte':10}}}}",
       "a=e2()10000 b=e1()10000"},
      {"{'a':{'select':{'link':'up'}},'b':{'select':{'link':'down'}}}", "b=e2()10000",
       "nic-ambiguous@a"},
      {"{'a':{'select':{'speed_gbe':{'gte':18446744073709552}}}}", "", "nic-no-match@a"},
      {"{'a':{'aggregate':{'members':['0:0:0:0:0:4']}}}", "a=aggr0(m0+m1)50000"},
      {"{'v1':{'aggregate':{'members':['0:0:0:0:0:1','0:0:0:0:0:2']}},'v2':{'aggregate':{'members':"
       "['0-0-0-0-0-1','0:0:0:0:0:2'],'lacp':'active'}}}",
       "v1=aggr1(e1+e2)10000 v2=aggr1(e1+e2)10000"},
      {"{'a':{'aggregate':{'members':['0:0:0:0:0:2']}},'b':{'aggregate':{'members':['0:0:0:0:0:2']}"
       "},'v1':{'mac':'0:0:0:0:0:2'}}",
       "a=aggr1(e1)10000", "nic-already-bound@b nic-already-bound@v1"},
      {"{'v1':{'aggregate':{'members':['0:0:0:0:0:2']}},'v2':{'aggregate':{'members':['0:0:0:0:0:2'"
       "],'lacp':'off'}}}",
       "v1=aggr1(e1)10000", "nic-already-bound@v2 aggregate-no-members@v2"},
      {"{'a':{'aggregate':{'select':{'link':'up'}}}}", "", "aggregate-member-conflict@a"},
  };
  for (auto [declared, planned, findings] : cases) {
    // The single section has no conditions, so it always matches and `plan.node` can be
    // dereferenced below.
    Plan plan = plan_for(fmt::format("[{{'nics':{}}}]", declared), facts);
    auto describe = [](const auto& entry) {
      const auto& [network, nic] = entry;
      // Prints "network=link(members)speed"; the brackets stay empty for a plain link.
      return fmt::format("{}={}({}){}", network, nic.link, join(nic.members, "+"), *nic.speed_mbps);
    };
    EXPECT_EQ(join(plan.node->nics, " ", describe), planned) << declared;
    EXPECT_EQ(summary(plan.findings, "/nodes/0/nics/"), findings) << declared;
  }
}

// Disks a to e can be used, listed out of order so that sorting shows; usb is removable and boot
// already belongs to a pool. Disk d has no size, which leaves the capacity of a pool with it
// unknown. Disk a can also be named by its serial and b by its WWN.
record::Value machine_with_disks() {
  return json(R"({'identity': {'server_uuid': 'u'}, 'disks': [
    {'device': 'e', 'size_bytes': 4000000000, 'bus': 'SCSI', 'ssd': false},
    {'device': 'a', 'size_bytes': 1000000000, 'bus': 'NVME', 'ssd': true, 'serial': 'SN-A'},
    {'device': 'b', 'size_bytes': 1100000000, 'bus': 'NVME', 'ssd': true, 'wwn': '5ABC'},
    {'device': 'c', 'size_bytes': 1000000000, 'bus': 'NVME', 'ssd': true},
    {'device': 'd', 'bus': 'NVME'},
    {'device': 'usb', 'removable': true},
    {'device': 'boot', 'pool_member': true, 'boot_media': true}]})");
}

// Each vdev ends in a space, so the text after it needs no separator and an empty list leaves no
// gap.
std::string describe(const std::vector<PlannedVdev>& vdevs) {
  return join(vdevs, "", [](const auto& vdev) {
    return fmt::format("{}({}) ", vdev.kind, join(vdev.devices, ""));
  });
}

/// "<vdevs> spares(<devices>) <usable bytes> <failures tolerated>", after the boot pool if any.
std::string describe(const StoragePlan& pool) {
  // A number that the plan leaves unset is printed as "?".
  return fmt::format("{}{}spares({}) {} {}", pool.boot ? "boot " + describe(pool.boot->vdevs) : "",
                     describe(pool.vdevs), join(pool.spares, ""), text_or(pool.usable_bytes, "?"),
                     text_or(pool.tolerates_disk_failures, "?"));
}

TEST(Storage, ANewPoolIsBuiltFromUsableDisksOnly) {
  // Spares come off the end of the sorted disks: two spares take d and e, the mirror takes a and
  // b, and c is unused. A mirror counts its smaller disk, 1000000000; raidz1 over a, b and c
  // counts two of three; the stripe adds 1.0 and 1.1 GB. At most 1 GB fits only a and c, too few
  // for a count of 3. In explicit vdevs '5abc' finds b by its WWN in either case, but the serial
  // 'sn-a' is unknown beside 'SN-A'. Disks of the boot pool are taken out of the data pool.
  const Case cases[] = {
      {"{'bootable':true}", "none"},
      {"{'layout':'mirror','spares':2}", "mirror(ab) spares(de) 1000000000 1",
       "disks-unused@layout"},
      {"{'layout':'raidz1','select':{'ssd':true}}", "raidz1(abc) spares() 2000000000 1",
       "disks-unused@select"},
      {"{'layout':'stripe','select':{'bus':' nvme ','count':2}}",
       "stripe(ab) spares() 2100000000 0", "disks-unused@select"},
      {"{'layout':'raidz3'}", "raidz3(abcde) spares() ? 3", "vdev-mixed-disks@layout"},
      {"{'layout':'stripe','spare_disks':['a']}", "stripe(abcde) spares() ? 0",
       "spare-disks-ignored@spare_disks"},
      {"{'layout':'stripe','spares':9}", "spares(abcde) ? ?", "insufficient-disks@layout"},
      {"{'layout':'stripe','select':{'size_gb':{'lte':1},'count':3}}", "spares() ? ?",
       "insufficient-disks@select/count"},
      {"{'layout':'stripe','select':{'vendor':'x'}}", "spares() ? ?", "disk-selector-none@select"},
      {"{'select':{},'boot':{}}", "none",
       "boot-pool-shape@boot disk-selector-none@select boot-pool-without-zones@boot"},
      {"{'vdevs':[['mirror',['5abc','SN-A']],['stripe',['e']]],'spare_disks':['c']}",
       "mirror(ba) stripe(e) spares(c) 5000000000 0"},
      {"{'vdevs':[['mirror',['a','SN-A','usb','boot','sn-a']]]}", "mirror(a) spares() 1000000000 0",
       "disk-duplicate@vdevs/0/disks/1 disk-unusable@vdevs/0/disks/2 disk-unusable@vdevs/0/disks/3 "
       "disk-unknown@vdevs/0/disks/4"},
      {"{'vdevs':[['mirror',['a']]],'select':{},'spares':0}", "mirror(a) spares() 1000000000 0",
       "storage-conflict@select storage-conflict@vdevs insufficient-disks@vdevs/0"},
      {"{'boot':{'vdevs':[['mirror',['d','e']]]},'layout':'raidz1'}",
       "boot mirror(de) raidz1(abc) spares() 2000000000 1", "vdev-mixed-disks@boot/vdevs/0"},
      {"{'boot':{'vdevs':[['stripe',['a']]]},'vdevs':[['stripe',['a','c']]],'bootable':true}",
       "boot stripe(a) stripe(c) spares() 1000000000 0",
       "boot-pool-single-disk@boot boot-disk-shared@vdevs/0/disks/0 "
       "bootable-zones-with-boot-pool@bootable bootable-zones-single-disk@bootable"},
      {"{'layout':'raidz1','spares':2,'bootable':true}", "raidz1(abc) spares(de) 2000000000 1",
       "bootable-zones-spares@bootable bootable-zones-shape@bootable"},
  };
  for (auto [declared, planned, findings] : cases) {
    Plan plan = plan_for(fmt::format("[{{'storage':{}}}]", declared), machine_with_disks());
    // An unset storage plan prints as "none", unlike a plan that has no vdevs.
    EXPECT_EQ(plan.node->storage ? describe(*plan.node->storage) : "none", planned) << declared;
    EXPECT_EQ(summary(plan.findings, "/nodes/0/storage/"), findings) << declared;
  }
}

// Once the facts show a pool, the plan holds just the action and the pool's name. A declaration
// that differs from it yields findings, but changes nothing in the plan.
TEST(Storage, AnExistingPoolIsAdoptedWhateverIsDeclared) {
  auto facts = patched(
      machine_with_disks(),
      "{'pool':{'name':'tank','vdevs':[['mirror',['a','b']],['disk',['c']],['spare',['d']]]}}");
  // The second row describes the same pool with its vdevs in another order, its mirror disks named
  // by WWN and serial, and 'stripe' for the kind 'disk', and so gives no finding. Leaving out the
  // spare d counts as a difference. The pool uses a to d, which are NVME throughout, but d is not
  // marked as an SSD, so selecting on `ssd` differs.
  const std::pair<const char*, const char*> cases[] = {
      {"{'layout':'stripe','select':{'bus':'NVME'},'boot':{'vdevs':[['stripe',['boot']]]}}", ""},
      {"{'vdevs':[['stripe',['c']],['mirror',['5abc','SN-A']]],'spare_disks':['d']}", ""},
      {"{'layout':'raidz1','bootable':true}",
       "pool-layout-differs@layout pool-layout-differs@bootable"},
      {"{'vdevs':[['stripe',['c']],['mirror',['a','b']]]}", "pool-layout-differs@vdevs"},
      {"{'vdevs':[['stripe',['c']],['mirror',['a','b']]],'spare_disks':['d','x']}",
       "pool-layout-differs@vdevs disk-unknown@spare_disks/1"},
      {"{'boot':{'vdevs':[['mirror',['e','x']]]},'select':{'ssd':true}}",
       "pool-layout-differs@boot disk-unknown@boot/vdevs/0/disks/1 pool-layout-differs@select"},
  };
  for (auto [declared, findings] : cases) {
    Plan plan = plan_for(fmt::format("[{{'storage':{}}}]", declared), facts);
    EXPECT_EQ(record::to_value(plan.node->storage), json("{'action':'adopt','pool':'tank'}"));

    // The adoption notice must come first in each row; it is removed so that the table lists only
    // what follows it. `at` throws on an empty list instead of reading past it.
    ASSERT_EQ(plan.findings.at(0).code, "pool-adopted");
    plan.findings.erase(plan.findings.begin());
    EXPECT_EQ(summary(plan.findings, "/nodes/0/storage/"), findings) << declared;
  }
}

TEST(Impact, WhatIsOnTheMachineIsPreserved) {
  auto facts = json(R"({'pool': {}, 'incumbent': {'has_control_plane': true,
                        'zones': [{'uuid': 'u1', 'alias': 'web'}, {'uuid': 'u2'}, {}]}})");
  // Empty answers have no impact. A zone is labelled by its alias, else its UUID, else "?". A
  // datacenter with a `ref` adds an enrollment, while one with just a name finds the control plane
  // already on the machine and preserves it.
  const Case cases[] = {
      {"{}", ""},
      {"{'nodes':[{}]}", "zones:preserved web:preserved u2:preserved ?:preserved"},
      {"{'datacenter':{'ref':{}}}",
       "zones:preserved web:preserved u2:preserved ?:preserved enrollment:created"},
      {"{'datacenter':{'name':'a'}}",
       "zones:preserved web:preserved u2:preserved ?:preserved control-plane:preserved"},
  };
  for (const Case& each : cases) {
    auto describe = [](const ImpactEntry& entry) {
      return fmt::format("{}:{}", entry.id, *entry.action);
    };
    EXPECT_EQ(join(plan_of(json(each.declared), facts).impact, " ", describe), each.planned);
  }
}

// Uses example_plan because plan_for would drop this finding, whose code starts with "facts/". It
// must be the sole finding and count as an error.
TEST(Impact, ZonesThatCannotBeListedBlockThePlan) {
  Plan plan = example_plan("single-node", "{}", "{'incumbent':{'zones_unobservable':'media'}}");
  EXPECT_EQ(summary(plan.findings), "facts/zones-unobservable@/incumbent");
  EXPECT_EQ(error_count(plan.findings), 1);
}

}  // namespace
}  // namespace corvel::config::test
