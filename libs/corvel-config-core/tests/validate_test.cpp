/*
 * Runs `validate` over documents that differ from a base document by one small patch, and compares
 * all findings with one expected string. `expect_findings` does the work: it frames the patch,
 * applies it, validates the result and summarizes the findings as `code@path` entries separated by
 * spaces. The tests differ in base document, frame and path prefix, so a table row holds only what
 * is particular to it. The last test instead covers `draft_gaps` and `install_ready`, which judge
 * unfinished documents.
 */
#include "corvel-config-core/validate/validate.hpp"

#include <gtest/gtest.h>

#include "corvel-base/text.hpp"
#include "corvel-config-core/tests/documents.hpp"

namespace corvel::config::test {
namespace {

// `patch` is a fragment of JSON in single quotes. `findings` is the complete expected list, in
// order, and an empty string demands that nothing at all is reported.
struct Fault {
  const char* patch;
  const char* findings;
};

/// Each patch is put into `frame` and applied to a sound document; `prefix` is cut from the paths.
void expect_findings(const record::Value& sound, std::string_view frame, std::string_view prefix,
                     std::initializer_list<Fault> faults) {
  for (auto [patch, findings] : faults) {
    // In a patch, an object with numeric keys reaches into an array, so `{'nodes':{'3':...}}`
    // changes the fourth node, while an array replaces the old one whole: `'nameservers':[]`
    // leaves none.
    auto document = patched(sound, replace_all(frame, "%", patch));
    // The comparison is of whole strings, so an extra finding or a changed order of checks fails
    // as surely as a missing one. The patch is printed to tell the rows of a table apart.
    EXPECT_EQ(summary(validate(answers_of(document)), prefix), findings) << patch;
  }
}

// Holds just enough to keep `version/missing` out of the results, for tests that must start
// without nodes or networks.
record::Value versioned() {
  return json("{'config_version':'0.1'}");
}

record::Value multi_node() {
  return json(example("multi-node/answers"));
}

// A missing version does not hide the missing nodes, so the empty document gives two findings.
// `'0'` is unrecognized but `'0.'` is accepted, so the dot matters. A datacenter with both `ref`
// and another key is ambiguous, and its contents are then not examined: the bad `ntp` entry adds
// no finding. With `ref` alone, a second node is already too many.
TEST(Validate, VersionAndForm) {
  expect_findings(
      json("{}"), "%", "",
      {
          {"{}", "version/missing@/config_version mode/standalone-node-count@/nodes"},
          {"{'config_version':'0','nodes':[{}]}", "version/unrecognized@/config_version"},
          {"{'config_version':'0.','datacenter':{}}", "mode/empty-datacenter@/datacenter"},
          {"{'config_version':'0.1','datacenter':{'ref':{},'ntp':['!']}}",
           "mode/ambiguous-datacenter-form@/datacenter"},
          {"{'config_version':'0.1','datacenter':{'ref':{}},'nodes':[{},{}],'secrets':{'mode':'x'}"
           "}",
           "enum/unknown-value@/secrets/mode join/batch-pre-declaration@/nodes"},
      });
}

TEST(Validate, OneNetwork) {
  // The network's name contains a slash on purpose: a JSON pointer writes it as `~1`, hence `a~1b`
  // in the prefix. Both ends of a range are parsed separately, so `['x','y']` reports the same
  // code twice.
  expect_findings(
      patched(versioned(), "{'datacenter':{'networks':{'a/b':{'cidr':'10.0.0.0/24'}}}}"),
      "{'datacenter':{'networks':{'a/b':%}}}", "/datacenter/networks/a~1b/",
      {
          {"{'vlan':4094,'gateway':'10.0.0.1'}", ""},
          {"{'cidr':'10.0.0/24','gateway':'9.9.9.9'}", "network/cidr-invalid@cidr"},
          {"{'cidr':'10.0.0.5/24'}", "network/cidr-host-bits@cidr"},
          {"{'vlan':0,'gateway':'x'}", "network/vlan-zero@vlan network/gateway-invalid@gateway"},
          {"{'mtu':0}", "network/mtu-zero@mtu"},
          {"{'mtu':1500}", ""},
          {"{'mtu':9000}", ""},
          {"{'mtu':1}", "network/mtu-out-of-range@mtu"},
          {"{'mtu':67}", "network/mtu-out-of-range@mtu"},
          {"{'mtu':65536}", "network/mtu-out-of-range@mtu"},
          {"{'mtu':68}", "network/mtu-unusual@mtu"},
          {"{'mtu':9001}", "network/mtu-unusual@mtu"},
          // No machine can be given a network's base or broadcast address.
          {"{'gateway':'10.0.0.0'}", "network/gateway-not-host@gateway"},
          {"{'gateway':'10.0.0.255'}", "network/gateway-not-host@gateway"},
          {"{'cidr':'10.0.0.0/31','gateway':'10.0.0.1'}", ""},
          {"{'join_dhcp_range':['10.0.0.200','10.0.0.255']}",
           "network/range-not-host@join_dhcp_range"},
          {"{'provisionable':['10.0.0.0','10.0.0.9']}", "network/range-not-host@provisionable"},
          {"{'provisionable':['10.0.0.1','10.0.0.254']}", ""},
          {"{'vlan':4095,'gateway':'10.0.1.1'}",
           "network/vlan-out-of-range@vlan network/gateway-outside-cidr@gateway"},
          {"{'cn_range':['x','y']}",
           "network/range-invalid@cn_range network/range-invalid@cn_range"},
          {"{'cn_range':['10.0.1.1','10.0.0.1']}",
           "network/range-reversed@cn_range network/range-outside-cidr@cn_range"},
          {"{'infra_range':['10.0.0.10','10.0.0.20'],'cn_range':['10.0.0.20','10.0.0.30']}",
           "network/range-overlap@cn_range"},
          {"{'provisionable':['10.0.0.1','10.0.0.9'],'gateway':'10.0.0.9','reserved':['x','9.9.9.9'"
           ",'10.0.0.1']}",
           "network/reserved-invalid@reserved/0 network/reserved-outside-cidr@reserved/1 "
           "network/reserved-inside-range@reserved/2 network/gateway-inside-range@gateway"},
          {"{'host_private':true}", "network/host-private-not-admin@host_private"},
      });
}

// The admin infra range must hold eight addresses: .16 to .23 is exactly eight and passes, .16 to
// .22 is seven and fails. The virtual address is held against the admin network from several
// sides, each with its own code: outside it, its base or broadcast address, its gateway, or inside
// a range. List entries are judged one by one, so the path carries the index of the bad entry.
TEST(Validate, TheDatacenterAsAWhole) {
  expect_findings(
      multi_node(), "{'datacenter':%}", "/datacenter/",
      {
          {"{'networks':{'admin':{'infra_range':['10.64.1.16','10.64.1.23']}}}", ""},
          {"{'networks':{'admin':{'infra_range':['10.64.1.16','10.64.1.22']}}}",
           "network/infra-range-too-small@networks/admin/infra_range"},
          {"{'networks':{'z':{'cidr':'10.64.1.128/25'}}}", "network/overlap@networks/z/cidr"},
          {"{'rendezvous':{'admin_vip':'x'}}", "rendezvous/vip-invalid@rendezvous/admin_vip"},
          {"{'rendezvous':{'admin_vip':'9.9.9.9'}}",
           "rendezvous/vip-outside-admin@rendezvous/admin_vip"},
          {"{'rendezvous':{'admin_vip':'10.64.1.64'}}",
           "network/vip-inside-range@rendezvous/admin_vip"},
          {"{'resolvers':['::1','dns'],'ntp':['::1','a b']}",
           "datacenter/resolver-invalid@resolvers/1 datacenter/ntp-invalid@ntp/1"},
          {"{'resolvers':['0.0.0.0','255.255.255.255','127.0.0.1','10.64.1.1']}",
           "datacenter/resolver-unusable@resolvers/0 datacenter/resolver-unusable@resolvers/1 "
           "datacenter/resolver-unusable@resolvers/2"},
          {"{'rendezvous':{'admin_vip':'10.64.1.0'}}",
           "rendezvous/vip-not-host@rendezvous/admin_vip"},
          {"{'rendezvous':{'admin_vip':'10.64.1.255'}}",
           "rendezvous/vip-not-host@rendezvous/admin_vip"},
          {"{'rendezvous':{'admin_vip':'10.64.1.1'}}",
           "rendezvous/vip-is-gateway@rendezvous/admin_vip"},
          {"{'lan':{},'console':{}}",
           "lan/requires-single-node@lan console/requires-single-node@console"},
      });
}

// A finding on one field does not stop the checks on its neighbours: a NIC on an unknown network
// still has its MAC checked. A UUID needs its dashes, but one in capitals is still recognized as a
// duplicate. An aggregate must have either `select` or `members`; giving neither and giving both
// report the same code.
TEST(Validate, NodeSections) {
  expect_findings(
      multi_node(), "{'nodes':{'3':%}}", "/nodes/3/",
      {
          {"{'id':'cn4','hostname':'a_b'}", "node/hostname-invalid@hostname"},
          {"{'match':{'mac':'x','server_uuid':'0b6f3c1a52de4c078a91e3d4f5a60009'}}",
           "node/mac-invalid@match/mac node/uuid-invalid@match/server_uuid"},
          {"{'match':{'server_uuid':'0B6F3C1A-52DE-4C07-8A91-E3D4F5A60001'}}",
           "node/duplicate-match-uuid@match/server_uuid"},
          {"{'eligibility':['gpu'],'storage':{'layout':'draid'}}",
           "enum/unknown-value@eligibility enum/unknown-value@storage/layout"},
          {"{'storage':{'vdevs':[['mirror',[]],['raidz-2',[]]]}}",
           "enum/unknown-value@storage/vdevs/1/kind"},
          {"{'nics':{'other':{'mac':'x'}}}",
           "node/nic-network-unknown@nics/other node/mac-invalid@nics/other/mac"},
          {"{'nics':{'storage':{'select':{'speed_gbe':{},'link':'x','pick':'x'}}}}",
           "node/selector-empty-bound@nics/storage/select/speed_gbe "
           "enum/unknown-value@nics/storage/select/link "
           "enum/unknown-value@nics/storage/select/pick"},
          {"{'nics':{'storage':{'aggregate':{}}}}",
           "node/aggregate-underspecified@nics/storage/aggregate"},
          {"{'nics':{'storage':{'aggregate':{'select':{},'members':['x'],'lacp':'x'}}}}",
           "node/aggregate-underspecified@nics/storage/aggregate "
           "node/mac-invalid@nics/storage/aggregate/members/0 "
           "enum/unknown-value@nics/storage/aggregate/lacp"},
      });
  // Both MACs are the same address, since dashes, capitals and dropped leading zeros are
  // normalized before comparing. The blame falls on the later node, at index 1, for the id as for
  // the MAC.
  expect_findings(patched(versioned(), "{'datacenter':{'name':'a'}}"), "{'nodes':%}", "/nodes/",
                  {
                      {"[{'id':'a','match':{'mac':'AA-BB-CC-0-1-2'}},{'id':'a','match':{'mac':'aa:"
                       "bb:cc:00:01:02'}}]",
                       "node/duplicate-id@1/id node/duplicate-match-mac@1/match/mac"},
                  });
}

TEST(Validate, NodeAddresses) {
  expect_findings(multi_node(), "{'nodes':{'3':{'addresses':%}}}", "/nodes/3/addresses/",
                  {
                      {"{'admin':'10.64.1.11','storage':'10.64.2.30'}", ""},
                      {"{'admin':'x','other':'9.9.9.9'}",
                       "node/address-invalid@admin node/address-network-unknown@other"},
                      {"{'admin':'10.64.1.10'}", "node/address-duplicate@admin"},
                      {"{'admin':'10.64.1.255'}", "node/address-outside-network@admin"},
                      {"{'admin':'10.64.1.64'}", "node/address-in-cn-range@admin"},
                      {"{'admin':'10.64.1.5','external':'203.0.113.1'}",
                       "node/address-conflict@admin node/address-conflict@external"},
                      {"{'admin':'10.64.1.2','external':'203.0.113.62'}",
                       "node/address-conflict@admin node/address-conflict@external"},
                      {"{'admin':'10.64.1.200','storage':'10.64.2.8'}",
                       "node/address-conflict@admin node/address-conflict@storage"},
                  });
}

TEST(Validate, Dns) {
  expect_findings(
      multi_node(), "{'datacenter':{'dns':%}}", "/datacenter/dns/",
      {
          {"{'domain':null,'nameservers':[]}",
           "dns/domain-invalid@domain dns/nameserver-invalid@nameservers"},
          {"{'domain':'east'}", "dns/domain-invalid@domain"},
          {"{'nameservers':['ns0','ns1.x','NS0','ns0']}",
           "dns/nameserver-invalid@nameservers/1 dns/nameserver-invalid@nameservers/3"},
          {"{'acme':{'directory':'https://'}}", "dns/acme-directory-unknown@acme/directory"},
          {"{'acme':{'directory':'http://"
           "ca'},'provider':{'kind':'cloudflare','zone':'example.com.'}}",
           ""},
          {"{'provider':{'kind':'x','zone':'ample.com'}}",
           "dns/provider-kind-unknown@provider/kind dns/provider-zone-mismatch@provider/zone"},
      });
  // The base leaves out `nameservers` and gets no finding for it, unlike the explicit empty list
  // above. In the second row network `x` satisfies the search for an external network, so the
  // check moves on to the nodes and finds an eligible one without a NIC there.
  expect_findings(patched(versioned(), "{'datacenter':{'dns':{'domain':'a.b'}}}"), "%", "",
                  {
                      {"{}", "dns/no-external-network@/datacenter/dns"},
                      {"{'datacenter':{'networks':{'x':{'infra_range':['1.1.1.1','1.1.1.1']}}},'"
                       "nodes':[{'eligibility':['control-plane']}]}",
                       "dns/external-nic-unbound@/nodes"},
                  });
}

// An unrecognized `across` is reported instead of the domain count, not along with it, for the
// control plane: `min_domains` of 4 then goes unmentioned. A cluster name of only a space counts
// as missing, whereas a newline or a capital makes it invalid. Setting `enabled` to false silences
// the whole `dorva` section, including a null name and an empty member list.
TEST(Validate, ServicePolicies) {
  expect_findings(
      multi_node(), "{'datacenter':%}", "/datacenter/",
      {
          {"{'control_plane':{'seats':0,'fault_tolerance':'x'}}",
           "control-plane/seats-zero@control_plane/seats "
           "enum/unknown-value@control_plane/fault_tolerance"},
          {"{'control_plane':{'seats':4,'fault_tolerance':'two-node'}}",
           "control-plane/seats-tolerance-conflict@control_plane/seats "
           "control-plane/seats-below-policy@control_plane/seats"},
          {"{'control_plane':{'spread':{'min_domains':4}}}",
           "control-plane/spread-below-policy@control_plane/spread/min_domains"},
          {"{'control_plane':{'spread':{'across':'rack','min_domains':4}}}",
           "control-plane/spread-unknown-across@control_plane/spread/across"},
          {"{'dorva':{'cluster_name':' ','spread':{'min_domains':4}}}",
           "dorva/cluster-name-missing@dorva/cluster_name "
           "dorva/spread-below-policy@dorva/spread/min_domains"},
          {"{'dorva':{'fault_tolerance':'two-node','topology':null,'spread':{'across':'x'}}}",
           "dorva/nodes-below-policy@dorva/fault_tolerance "
           "dorva/spread-unknown-across@dorva/spread/across"},
          {"{'dorva':{'enabled':false,'cluster_name':null,'topology':{'members':[]}}}", ""},
          {"{'dorva':{'cluster_name':'east\\n1; reboot'}}",
           "dorva/cluster-name-invalid@dorva/cluster_name"},
          {"{'dorva':{'cluster_name':'East-1'}}", "dorva/cluster-name-invalid@dorva/cluster_name"},
          {"{'dorva':{'cluster_name':'east-1-objects'}}", ""},
          {"{'booter':{'instances':4,'spread':{'min_domains':4}}}",
           "booter/instances-below-policy@booter/instances "
           "booter/spread-below-policy@booter/spread/min_domains"},
      });
  // Without nodes, the two enabled services each report that nobody can host them, but three
  // control-plane seats pass without a finding.
  expect_findings(versioned(), "{'datacenter':%}", "",
                  {
                      {"{'control_plane':{'seats':3},'dorva':{'enabled':true,'cluster_name':'a'},'"
                       "booter':{'enabled':true}}",
                       "dorva/no-eligible-node@/nodes booter/no-eligible-node@/nodes"},
                  });
}

// One wrong member can raise several findings: naming `cn1` twice repeats its failure domain as
// well. A `member_id` of 4 is refused at index 2 but accepted at index 3, so ids are judged
// against the membership as a whole.
TEST(Validate, ObjectStorageTopology) {
  const char* prefix = "/datacenter/dorva/topology/";
  expect_findings(
      multi_node(), "{'datacenter':{'dorva':{'topology':%}}}", prefix,
      {
          {"{'members':[]}", "dorva/topology-policy-count-conflict@members"},
          {"{'members':{'2':{'member_id':4,'node':'cn9'}}}",
           "dorva/topology-member-ids-invalid@members/2/member_id "
           "dorva/topology-node-missing@members/2/node"},
          {"{'members':{'2':{'node':'cn1'}}}",
           "dorva/topology-node-duplicate@members/2/node "
           "dorva/topology-failure-domain-duplicate@members/2/node"},
          {"{'storage_network':'admin'}", "dorva/topology-network-role-conflict@storage_network"},
          {"{'members':{'3':{'member_id':4,'node':'cn4'}}}",
           "dorva/topology-node-not-storage@members/3/node "
           "dorva/topology-server-uuid-missing@members/3/node "
           "dorva/topology-failure-domain-duplicate@members/3/node "
           "dorva/topology-network-unbound@storage_network"},
      });
  // These patches change a network or a node, outside the topology, yet the findings point at the
  // topology entry that refers to it. That is why the same prefix still fits.
  expect_findings(multi_node(), "%", prefix,
                  {
                      {"{'datacenter':{'networks':{'storage':{'infra_range':null}}}}",
                       "dorva/topology-network-missing@storage_network"},
                      {"{'nodes':{'1':{'failure_domain':'rack/"
                       "2','match':{'server_uuid':'00000000-0000-0000-0000-000000000000'}}}}",
                       "dorva/topology-server-uuid-invalid@members/1/node "
                       "dorva/topology-failure-domain-invalid@members/1/node"},
                  });
}

TEST(Validate, SingleNode) {
  auto single_node = json(example("single-node/answers"));
  expect_findings(
      single_node, "{'datacenter':%}", "/datacenter/",
      {
          {"{'console':{'name':'Box.LOCAL'}}", ""},
          {"{'console':{'name':'a.b.local'}}", "console/name-invalid@console/name"},
          {"{'lan':{'cidr':null,'host':null,'console':'x'}}",
           "lan/invalid@lan/cidr lan/invalid@lan/host lan/invalid@lan/console"},
          {"{'lan':{'host':'192.168.1.255','console':'192.168.1.150'}}",
           "lan/invalid@lan/host lan/invalid@lan/console"},
          {"{'lan':{'host':'192.168.1.11'}}", "lan/invalid@lan/console"},
          {"{'lan':{'host':'192.168.1.1'}}", "lan/invalid@lan/host"},
          {"{'lan':{'cidr':'0.0.0.0/0'}}", "lan/invalid@lan/cidr"},
          {"{'rendezvous':{},'booter':{'enabled':true,'instances':1}}",
           "network/host-private-conflict@rendezvous network/host-private-conflict@booter/enabled"},
          {"{'control_plane':{'seats':null,'fault_tolerance':'one-node'}}",
           "network/host-private-conflict@control_plane/fault_tolerance"},
          {"{'networks':{'admin':{'vlan':5,'infra_range':['10.99.99.1','10.99.99.9']}}}",
           "network/host-private-conflict@networks/admin/vlan "
           "network/host-private-conflict@networks/admin/infra_range"},
          // Its zones' addresses and the global zone's come from the cidr alone.
          {"{'networks':{'admin':{'cidr':null}}}",
           "network/host-private-cidr-missing@networks/admin/cidr"},
      });
  // Index 1 adds a second node to a document that has one. The paths lie at different depths, so
  // no prefix is cut here.
  expect_findings(
      single_node, "{'nodes':{'1':%}}", "",
      {
          {"{'nics':{'admin':{'select':{}}},'addresses':{'admin':'10.99.99.2'}}",
           "network/host-private-conflict@/nodes network/host-private-conflict@/nodes/1/nics/admin "
           "node/address-host-private@/nodes/1/addresses/admin"},
      });
}

// Gaps and readiness are separate answers. The empty document has no gap but also no mode, so it
// is not ready. An unknown layout is only a warning and does not block, while an empty hostname is
// an error and does. An empty datacenter name is no gap, unlike an absent one. No document here
// has a `config_version`, so readiness does not wait for it.
TEST(Drafts, AreReadyOnceTheyHaveAModeNoErrorAndNoGap) {
  const struct {
    const char* document;
    const char* gaps;
    bool ready;
  } cases[] = {
      {"{}", "", false},
      {"{'nodes':[{'storage':{}}]}", "/nodes/0/storage/layout", false},
      {"{'nodes':[{'storage':{'layout':'x'}}]}", "", true},
      {"{'nodes':[{'storage':{'layout':'mirror'},'hostname':''}]}", "", false},
      {"{'datacenter':{'ref':{}}}", "/datacenter/ref/rendezvous", false},
      {"{'datacenter':{'ref':{'rendezvous':'a'}}}", "", true},
      {"{'datacenter':{'rendezvous':{}}}",
       "/datacenter/name /datacenter/networks/admin/cidr /datacenter/rendezvous "
       "/datacenter/control_plane/seats",
       false},
      {"{'datacenter':{'name':'','control_plane':{'seats':1},'networks':{'admin':{'host_private':"
       "true}}}}",
       "/datacenter/networks/admin/cidr", false},
  };
  for (auto [document, gaps, ready] : cases) {
    Answers answers = answers_of(json(document));
    // The code is the same for each gap, so it is cut to leave bare paths in the table.
    EXPECT_EQ(replace_all(summary(draft_gaps(answers)), "draft/missing-field@", ""), gaps)
        << document;
    EXPECT_EQ(install_ready(answers), ready) << document;
  }
}

}  // namespace
}  // namespace corvel::config::test
