// Deployments and refusals shared by the object-storage tests.
#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/storage/dorvad_deployment.hpp"

namespace corvel::store::testing {

inline const Time T0 = Time::from_unix(1'800'000'000);
inline Time at(int seconds) {
  return T0 + std::chrono::seconds(seconds);
}

inline Uuid id(int n) {
  return Uuid::parse(fmt::format("00000000-0000-4000-8000-{:012}", n)).take();
}

inline Ipv4Addr ip(std::string_view text) {
  return Ipv4Addr::parse(text).take();
}

/// Member n on CN n, rack "r{n}", at 10.0.0.{n}.
inline DorvadNodePlacement member(uint32_t n) {
  const auto address = ip(fmt::format("10.0.0.{}", n));
  return {.node_id = n,
          .cn_uuid = id(100 + static_cast<int>(n)),
          .rack = fmt::format("r{}", n),
          .control_ip = address,
          .peer_ip = address};
}

inline DorvadNodePlacement provisioned(uint32_t n) {
  auto node = member(n);
  node.infra_zone_id = id(200 + static_cast<int>(n));
  node.provision_job_id = id(300 + static_cast<int>(n));
  return node;
}

inline NewDorvadDeployment request(uint32_t replication = 3, uint32_t nodes = 3) {
  NewDorvadDeployment plan{
      .plan_version = 2,
      .name = "objects",
      .replication = replication,
      .image_uuid = id(1),
      .s3_endpoint = "https://s3.lab.example",
      .require_fdb_ha = false,
      .control_network = {
          .nic_tag = "admin", .netmask = "255.255.255.0", .resolvers = {ip("10.0.0.53")}}};
  for (uint32_t n = 1; n <= nodes; ++n) plan.nodes.push_back(member(n));
  return plan;
}

inline DorvadDeploymentSecrets secrets() {
  return {.cap_token_key = Secret("cap-token-key-3f9a"),
          .admin_token = Secret("admin-token-77c1"),
          .root_access_key_id = Secret("ROOTKEYID42"),
          .root_secret_access_key = Secret("root-secret-5e0d")};
}

/// Active and registered, its members provisioned.
inline DorvadDeployment active(uint32_t replication = 3, uint32_t nodes = 3) {
  auto d = DorvadDeployment::create(id(9), request(replication, nodes), secrets(), "hash-1", T0);
  for (auto& node : d.nodes) node = provisioned(node.node_id);
  d.state = DorvadDeploymentState::Active;
  d.storage_cluster_id = id(10);
  return d;
}

/// The text of a store conflict, or what else the error says.
inline std::string conflict_text(const Error& error) {
  const auto* cause = error.find<StoreError>();
  if (!cause || !cause->is<StoreError::Conflict>()) return "not a conflict: " + error.message();
  return cause->get_if<StoreError::Conflict>()->text;
}

template <class T>
std::string refusal(const Result<T>& result) {
  return result ? "<accepted>" : conflict_text(result.error());
}

/// Refused with `text`, and the record's JSON is byte for byte what it was.
inline void expect_refused(DorvadDeployment& d,
                           const std::function<Result<>(DorvadDeployment&)>& step,
                           std::string_view text) {
  const auto before = record::to_json(d);
  EXPECT_EQ(refusal(step(d)), text);
  EXPECT_EQ(record::to_json(d), before) << "a refusal changed the record: " << text;
}

/// Accepted; when it is a replay, the record is byte for byte what it was.
inline void expect_replayed(DorvadDeployment& d,
                            const std::function<Result<>(DorvadDeployment&)>& step) {
  const auto before = record::to_json(d);
  EXPECT_EQ(refusal(step(d)), "<accepted>");
  EXPECT_EQ(record::to_json(d), before) << "a replay changed the record";
}

}  // namespace corvel::store::testing
