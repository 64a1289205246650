// The admin client and the store hold their own NetworkingSpec; a specification passes between the
// two through its JSON value, and must come back from the store's form as it went in.
#include "corveld-store/net/boot_networking.hpp"

#include <gtest/gtest.h>

#include "corvel-admin-client/types/hardware.hpp"
#include "corvel-record/json.hpp"

namespace corvel::store {
namespace {

// The sparse form gives the netmask alone, so every other member is absent; the full form fills
// the optional members and the nested lists.
admin::NetworkingSpec client_spec(bool sparse) {
  auto spec = record::from_json<admin::NetworkingSpec>(R"({"netmask":"255.255.255.0"})").value();
  if (sparse) return spec;
  // Some values are easily mistaken for absent ones: an empty `hostname`, a `vlan_id` of 0, and
  // tags with no `mtu` beside tags that have one. A store record that dropped or filled in any of
  // these would not give back an equal specification.
  return record::from_json<admin::NetworkingSpec>(R"({
    "netmask": "255.255.255.0", "gateway": "10.4.0.1", "resolvers": ["10.4.0.2", "10.4.0.3"],
    "routes": {"172.16.0.0/12": "10.4.0.254", "0.0.0.0/0": "10.4.0.1"},
    "hostname": "", "dns_domain": "dc1.example", "datacenter_name": "dc1",
    "vlan_id": 0, "mtu": 9000,
    "aggregation": {"name": "aggr0", "lacp_mode": "passive",
                    "member_macs": ["02:00:00:00:00:0a", "02:00:00:00:00:0b"]},
    "extra_nic_tags": [{"tag": "external"}, {"tag": "underlay", "mtu": 9000}],
    "extra_aggregations": [{"aggr_name": "aggr1", "lacp_mode": "active",
                            "member_macs": ["02:00:00:00:00:0c", "02:00:00:00:00:0d"],
                            "nic_tags": [{"tag": "storage", "mtu": 1500}]}],
    "extra_nic_links": [{"mac": "02:00:00:00:00:0e", "nic_tags": [{"tag": "backup"}]}]})")
      .value();
}

TEST(NetworkingSpecAcrossClientAndStore, TheClientsFormReadsAndWritesBackTheSameValue) {
  for (bool sparse : {true, false}) {
    const auto sent = client_spec(sparse);
    const auto value = record::to_value(sent);
    // Unqualified, `NetworkingSpec` is the store's record; the client's is always written with
    // `admin::`.
    auto stored = record::from_value<NetworkingSpec>(value);
    // The result is dereferenced below, so a failed read has to end the test here.
    ASSERT_TRUE(stored) << stored.error().message();

    auto back = record::from_value<admin::NetworkingSpec>(record::to_value(*stored));
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, sent) << record::to_json(*stored);
    // Comparing the written values as well catches a difference in form that the records' own
    // equality does not see.
    EXPECT_EQ(record::to_value(*back), value);
  }
}

}  // namespace
}  // namespace corvel::store
