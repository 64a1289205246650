// A store holding one object-storage deployment brought up through the store's own steps, and
// the infra zones of its members.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "corveld-store/contract/dorvad_store.hpp"
#include "corveld-store/mem/state/infra.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {

// The number is padded with zeros to the twelve digits of the last UUID group, so nth(201) ends in
// 000000000201 and can be spotted in an error text. Callers keep apart the ranges they draw from,
// such as 100 + n for CNs, 200 + n for zones and 300 + n for the IDs recorded beside them.
inline Uuid nth(int n) {
  return Uuid::parse(fmt::format("00000000-0000-4000-8000-{:012}", n)).take();
}

/// Member n on CN n, rack "r{n}", at 10.0.0.{n}, admin port 7100 + n.
inline DorvadNodePlacement member(uint32_t n) {
  // The number becomes the last octet, so n has to stay within 0 to 255 for the parse to succeed.
  // Control and peer traffic share the one address.
  const auto address = Ipv4Addr::parse(fmt::format("10.0.0.{}", n)).take();
  return {.node_id = n,
          .cn_uuid = nth(100 + static_cast<int>(n)),
          .rack = fmt::format("r{}", n),
          .control_ip = address,
          .peer_ip = address,
          .admin_port = static_cast<uint16_t>(7100 + n)};
}

/// Member n's infra zone.
inline Uuid zone_of(uint32_t n) {
  // Member 1 gets the zone ending in 201, the ID that the retry test expects inside its conflict
  // text.
  return nth(200 + static_cast<int>(n));
}

// Tests share the store and clock of StoreTest, and the helpers below build on one another:
// request() uses member(), and deployed() uses request() and add_zone().
class DorvadTest : public StoreTest {
 protected:
  DorvadStore& dorvad() { return store.dorvad(); }
  // Times are offsets from the clock's reading, so two calls of at(5) agree only while the clock
  // stands still between them; the test of a replacement given up compares a stored time that way.
  Time at(int seconds) { return clock.now() + std::chrono::seconds(seconds); }

  NewDorvadDeployment request(uint32_t nodes, uint32_t replication) {
    NewDorvadDeployment plan{
        .plan_version = 2,
        .name = "objects",
        .replication = replication,
        .image_uuid = nth(1),
        .s3_endpoint = "https://s3.lab.example",
        .control_network = {.nic_tag = "admin",
                            .netmask = "255.255.255.0",
                            .resolvers = {Ipv4Addr::parse("10.0.0.53").take()}}};
    // Members are numbered from 1, so member n sits at index n - 1 of the nodes.
    for (uint32_t n = 1; n <= nodes; ++n) plan.nodes.push_back(member(n));
    return plan;
  }

  /// Created, each member's zone registered and recorded, active and registered as cluster
  /// `nth(10)`.
  DorvadDeployment deployed(uint32_t nodes = 3, uint32_t replication = 3) {
    // "hash-1" becomes the current plan hash, which a test must name to begin a reconfiguration.
    auto d = dorvad()
                 .create_dorvad_deployment(request(nodes, replication),
                                           {.cap_token_key = Secret("cap-token-key-3f9a"),
                                            .admin_token = Secret("admin-token-77c1"),
                                            .root_access_key_id = Secret("ROOTKEYID42"),
                                            .root_secret_access_key = Secret("root-5e0d")},
                                           "hash-1")
                 .take();
    // EXPECT is used because a fatal ASSERT needs a function that returns void, and this one
    // returns the deployment.
    EXPECT_TRUE(dorvad().update_dorvad_deployment_state(d.id, DorvadDeploymentState::Provisioning,
                                                        std::nullopt, at(1)));
    for (uint32_t n = 1; n <= nodes; ++n) {
      add_zone(n);
      EXPECT_TRUE(dorvad().update_dorvad_deployment_node(d.id, n, zone_of(n),
                                                         nth(300 + static_cast<int>(n)), at(1)));
    }
    EXPECT_TRUE(dorvad().update_dorvad_deployment_state(d.id, DorvadDeploymentState::Active,
                                                        std::nullopt, at(2)));
    return dorvad().set_dorvad_deployment_cluster(d.id, nth(10), at(2)).take();
  }

  // Writes the zone straight into the state. The alias counts from zero, so member 1 owns
  // corvel-dorvad0, and the image is the deployment's own nth(1), which makes a later move to
  // nth(2) visible.
  void add_zone(uint32_t n, InfraZoneState state = InfraZoneState::Active) {
    store.seed([&](Inner& inner) {
      ASSERT_TRUE(inner.infra->infra_zones.put(
          zone_of(n), InfraZone{.id = zone_of(n),
                                .kind = InfraZoneKind::Dorvad,
                                .alias = fmt::format("corvel-dorvad{}", n - 1),
                                .image_uuid = nth(1),
                                .image_stamp = "old",
                                .state = state}));
    });
  }

  // Stays empty when the zone has no row, so a comparison with an expected image fails instead of
  // dereferencing nothing.
  std::optional<Uuid> zone_image(uint32_t n) {
    std::optional<Uuid> image;
    store.inspect([&](const Inner& inner) {
      if (const auto* zone = inner.infra->infra_zones.find(zone_of(n))) image = zone->image_uuid;
    });
    return image;
  }
};

}  // namespace corvel::store::mem
