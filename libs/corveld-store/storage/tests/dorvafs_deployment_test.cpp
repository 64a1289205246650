/*
 * Checks the stored record of a DorvaFS deployment. from_plan builds it from a plan, apply then
 * changes it one Change at a time, and upgrade_plan, upgrade_blocker, require_destroyer and
 * require_serving answer questions about its current state. Times and most UUIDs are fixed, so
 * results compare exactly. Several tests drive one record through a sequence in which later
 * expectations rest on earlier changes, so their steps cannot be reordered freely.
 */
#include "corveld-store/storage/dorvafs_deployment.hpp"

#include <gtest/gtest.h>

#include "corvel-crypto/digest.hpp"
#include "corvel-record/debug.hpp"
#include "corvel-record/json.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {
namespace {

using State = DorvafsDeploymentState;
using Change = DorvafsDeploymentChange;
using Phase = DorvafsUpgradeZonePhase;

// Test times count from this fixed instant instead of the clock, so updated_at and finished_at can
// be compared for equality.
const Time T0 = Time::from_unix(1'800'000'000);
Time at(int s) {
  return T0 + std::chrono::seconds(s);
}
// Pads n with zeros to the 12 digits of the last group: id(70) ends in 000000000070. The digits
// are decimal, and n must not be negative, or a minus sign would land in the UUID text.
Uuid id(int n) {
  return Uuid::parse(fmt::format("00000000-0000-4000-8000-{:012}", n)).take();
}
Ipv4Addr ip(std::string_view text) {
  return Ipv4Addr::parse(text).take();
}

NewDorvafsDeployment plan() {
  NewDorvafsDeployment p{.name = "fs",
                         .image_uuid = id(1),
                         .control_network = {.nic_tag = "admin", .netmask = ip("255.255.255.0")},
                         .storage_network = {.nic_tag = "storage", .netmask = ip("255.255.255.0")},
                         .gateway_storage_ips = {ip("10.2.0.100")}};
  for (int n = 1; n <= 3; ++n) {
    p.masters.push_back(
        {id(100 + n), ip(fmt::format("10.1.0.{}", n)), ip(fmt::format("10.2.0.{}", n))});
  }
  p.storage_nodes.push_back({.cn_uuid = id(110),
                             .control_ip = ip("10.1.0.10"),
                             .storage_ip = ip("10.2.0.10"),
                             .labels = {"rack=r1"}});
  p.storage_nodes.push_back({.cn_uuid = id(111),
                             .control_ip = ip("10.1.0.11"),
                             .storage_ip = ip("10.2.0.11"),
                             .disk_gb = 900});
  return p;
}

DorvafsDeployment deployment(State state = State::Active) {
  auto d =
      DorvafsDeployment::from_plan(id(9), plan(), "rev-1", DorvafsClusterSecrets::generate(), T0);
  // Written straight into the record, past the checks in apply, so a test can start in any state
  // without walking the path to it.
  d.state = state;
  return d;
}

/// "not found", the conflict's text, or "<accepted>"; a refusal leaves the JSON as it was.
std::string apply(DorvafsDeployment& d, Change change, Time now) {
  // Taken before the call because apply works on d in place. Comparing the whole JSON shows a
  // refusal that had already altered some field.
  const auto before = record::to_json(d);
  auto applied = d.apply(std::move(change), now);
  if (applied) return "<accepted>";
  EXPECT_EQ(record::to_json(d), before);
  const auto* cause = applied.error().find<StoreError>();
  if (!cause) return "not a store error";
  if (cause->is<StoreError::NotFound>()) return "not found";
  return cause->get_if<StoreError::Conflict>()->text;
}

TEST(DorvafsDeployment, FromPlanNamesItsZonesByPlace) {
  const auto d = deployment(State::Planned);
  // Masters are numbered from 1 and storage nodes from 0, and the zone UUIDs follow: the third
  // master is hashed as "master-3", the second storage node as "storage-1". Another base would
  // give the same deployment other zone UUIDs.
  EXPECT_EQ(d.masters[0].node_id, 1u);
  EXPECT_EQ(d.storage_nodes[0].index, 0u);
  EXPECT_EQ(d.masters[2].zone_uuid, crypto::uuid_v5(id(9), "master-3"));
  EXPECT_EQ(d.storage_nodes[1].zone_uuid, crypto::uuid_v5(id(9), "storage-1"));
  // The plan gives this node no size, so it gets 200; the next one keeps its own 900.
  EXPECT_EQ(d.storage_nodes[0].disk_gb, 200u);
  EXPECT_EQ(d.storage_nodes[1].disk_gb, 900u);
  EXPECT_EQ(d.admin_port, 7422);
  EXPECT_EQ(d.state, State::Planned);

  // A version 5 UUID is a hash of namespace and name, so building again under id(9) repeats the
  // zone UUIDs despite new secrets and another revision, while id(8) yields different ones.
  // internal_uuid differs even between two builds under the same id.
  const auto again =
      DorvafsDeployment::from_plan(id(9), plan(), "r", DorvafsClusterSecrets::generate(), T0);
  EXPECT_EQ(again.masters[1].zone_uuid, d.masters[1].zone_uuid);
  EXPECT_NE(again.internal_uuid, d.internal_uuid);
  const auto other =
      DorvafsDeployment::from_plan(id(8), plan(), "r", DorvafsClusterSecrets::generate(), T0);
  EXPECT_NE(other.masters[1].zone_uuid, d.masters[1].zone_uuid);

  const auto view = d.view();
  // Three masters come first, then two storage nodes, so zones[3] is the first storage zone.
  // Aliases count from 0 for both roles, which makes the master with node_id 1 "master0".
  ASSERT_EQ(view.zones.size(), 5u);
  EXPECT_EQ(view.zones[0].alias, "corvel-dorvafs-master0");
  EXPECT_EQ(view.zones[3].alias, "corvel-dorvafs-storage0");
  EXPECT_EQ(view.zones[3].role, "storage");
  const auto json = record::to_json(view);
  // Searched as plain substrings of the whole JSON, so a nested key is caught as well as one at
  // the top.
  for (const auto* hidden : {"secrets", "revision", "internal_uuid", "admin_port",
                             "destroy_operation_id", "disk_gb", "labels", "node_id"}) {
    EXPECT_EQ(json.find(hidden), std::string::npos) << hidden;
  }
  const auto debug = record::to_debug(d);
  for (const auto* k : {&d.secrets.fs_root_key, &d.secrets.chunk_access_key}) {
    EXPECT_EQ(debug.find(k->to_hex()), std::string::npos);
    EXPECT_EQ(json.find(k->to_hex()), std::string::npos);
  }
  EXPECT_EQ(debug.find("rev-1"), std::string::npos);
}

TEST(DorvafsDeployment, StateMovesOnlyAlongTheProvisioningPath) {
  auto d = deployment(State::Planned);
  EXPECT_EQ(apply(d, Change::State{State::Active, {}}, at(1)),
            "DorvaFS deployment fs cannot go from planned to active");
  // Naming the current state again is accepted and replaces the reason; the empty reason in the
  // next call clears "waiting".
  EXPECT_EQ(apply(d, Change::State{State::Planned, "waiting"}, at(1)), "<accepted>");
  EXPECT_EQ(d.state_reason, "waiting");
  EXPECT_EQ(apply(d, Change::State{State::Planned, {}}, at(2)), "<accepted>");
  EXPECT_FALSE(d.state_reason);
  EXPECT_EQ(d.updated_at, at(2));
  EXPECT_EQ(apply(d, Change::State{State::Provisioning, {}}, at(3)), "<accepted>");
  EXPECT_EQ(apply(d, Change::State{State::Active, {}}, at(4)), "<accepted>");
  EXPECT_EQ(apply(d, Change::State{State::Provisioning, {}}, at(5)),
            "DorvaFS deployment fs cannot go from active to provisioning");

  // The job is attached by zone UUID. id(77) matches no zone, so the second call is refused and
  // updated_at stays at at(6) instead of moving to at(7).
  EXPECT_EQ(apply(d, Change::ProvisionJob{d.storage_nodes[1].zone_uuid, id(40)}, at(6)),
            "<accepted>");
  EXPECT_EQ(d.storage_nodes[1].provision_job_id, id(40));
  EXPECT_EQ(apply(d, Change::ProvisionJob{id(77), id(41)}, at(7)), "not found");
  EXPECT_EQ(d.updated_at, at(6));

  // Registering the same cluster id twice passes, so a caller may retry; a different id is a
  // conflict, because the first one stays.
  EXPECT_EQ(apply(d, Change::RegisterStorageCluster{id(50)}, at(8)), "<accepted>");
  EXPECT_EQ(apply(d, Change::RegisterStorageCluster{id(50)}, at(8)), "<accepted>");
  EXPECT_EQ(apply(d, Change::RegisterStorageCluster{id(51)}, at(8)),
            "DorvaFS deployment fs is already registered");
}

TEST(DorvafsDeployment, DestroyIsFencedByItsOperation) {
  auto d = deployment(State::Provisioning);
  EXPECT_EQ(apply(d, Change::DestroyBegin{{}, id(60)}, at(1)),
            "DorvaFS deployment fs is provisioning");
  d.state = State::Active;
  EXPECT_EQ(apply(d, Change::DestroyBegin{{}, id(60)}, at(1)), "<accepted>");
  EXPECT_EQ(d.state, State::Destroying);
  const auto json = record::to_json(d);
  // The same operation may begin again: the call passes and the JSON stays identical, although it
  // came a second later.
  EXPECT_EQ(apply(d, Change::DestroyBegin{{}, id(60)}, at(2)), "<accepted>");
  EXPECT_EQ(record::to_json(d), json);
  EXPECT_EQ(apply(d, Change::DestroyBegin{{}, id(61)}, at(2)),
            "DorvaFS deployment fs is destroying");
  // Operation 61 was refused on its own just above. With id(60), the current holder, in first
  // place it takes the destroy over, and from then on id(60) can no longer end it.
  EXPECT_EQ(apply(d, Change::DestroyBegin{id(60), id(61)}, at(3)), "<accepted>");
  EXPECT_EQ(d.destroy_operation_id, id(61));

  EXPECT_EQ(apply(d, Change::DestroyEnd{{}, id(60), State::Failed}, at(4)),
            "DorvaFS deployment fs is not being destroyed by operation " + id(60).to_string());
  // Here the operation is the right one, so the refusal comes from the end state alone.
  EXPECT_EQ(apply(d, Change::DestroyEnd{{}, id(61), State::Planned}, at(4)),
            "a destroy ends in active or failed, not planned");
  EXPECT_TRUE(d.require_destroyer(id(61)));
  EXPECT_EQ(apply(d, Change::DestroyEnd{"disk busy", id(61), State::Failed}, at(4)), "<accepted>");
  EXPECT_EQ(d.state_reason, "disk busy");
  // Ending the destroy releases it: the operation that passed before the end no longer counts as
  // the destroyer.
  EXPECT_FALSE(d.require_destroyer(id(61)));

  // A null pointer stands for a deployment that does not exist and gives a conflict, just as an
  // existing but failed one does.
  EXPECT_EQ(require_serving(nullptr).error().message(),
            "conflict: the filesystem's DorvaFS deployment does not exist");
  EXPECT_EQ(require_serving(&d).error().message(), "conflict: DorvaFS deployment fs is failed");
  d.state = State::Active;
  EXPECT_TRUE(require_serving(&d));
}

TEST(DorvafsDeployment, GatewayAddressesOnlyGrow) {
  auto d = deployment();
  // The second text is the revision the caller read, the third the new one. "rev-1" is already
  // current, so the change counts as made: it passes although "other" does not match and the list
  // is empty, and updated_at stays at T0.
  EXPECT_EQ(apply(d, Change::AddGatewayStorageIps{{}, "other", "rev-1"}, at(1)), "<accepted>");
  EXPECT_EQ(d.updated_at, T0);
  EXPECT_EQ(apply(d, Change::AddGatewayStorageIps{{ip("10.2.0.101")}, "rev-0", "rev-2"}, at(1)),
            "DorvaFS deployment fs changed; read it again");
  EXPECT_EQ(apply(d, Change::AddGatewayStorageIps{{ip("10.2.0.101")}, "rev-1", "rev-2"}, at(1)),
            "gateway storage address 10.2.0.100 cannot be removed");
  std::vector<Ipv4Addr> many;
  // 257 consecutive addresses, one over the limit and without 10.2.0.100. The missing address is
  // reported ahead of the count; once it takes the last place, with the total still 257, the limit
  // is what refuses.
  for (uint32_t n = 0; n < 257; ++n) many.push_back({0x0a030000 + n});
  EXPECT_EQ(apply(d, Change::AddGatewayStorageIps{many, "rev-1", "rev-2"}, at(1)),
            "gateway storage address 10.2.0.100 cannot be removed");
  many.back() = ip("10.2.0.100");
  EXPECT_EQ(apply(d, Change::AddGatewayStorageIps{many, "rev-1", "rev-2"}, at(1)),
            "at most 256 gateway storage addresses");
  many.pop_back();
  many.back() = ip("10.2.0.100");
  EXPECT_EQ(apply(d, Change::AddGatewayStorageIps{many, "rev-1", "rev-2"}, at(1)), "<accepted>");
  EXPECT_EQ(d.gateway_storage_ips.size(), 256u);
  EXPECT_EQ(d.revision, "rev-2");
}

TEST(DorvafsUpgrade, PlansMastersFirstAndBeginsOnce) {
  auto d = deployment();
  // The stored order becomes 3, 2, 1, yet the plan must still start with master0. masters[1] is
  // not moved by the swap, and the list below says it already runs id(2), so its zone starts out
  // as Upgraded.
  std::swap(d.masters[0], d.masters[2]);
  const std::pair<Uuid, Uuid> running[] = {{d.masters[1].zone_uuid, id(2)}};
  auto planned = d.upgrade_plan(id(70), {.image_uuid = id(2)}, running, at(1));
  ASSERT_EQ(planned.zones.size(), 3u);
  EXPECT_EQ(planned.zones[0].alias, "corvel-dorvafs-master0");
  EXPECT_EQ(planned.zones[2].alias, "corvel-dorvafs-master2");
  EXPECT_EQ(planned.zones[1].phase, Phase::Upgraded);
  EXPECT_EQ(planned.zones[0].phase, Phase::Pending);
  EXPECT_EQ(planned.zones[0].from_image_uuid, id(1));
  EXPECT_EQ(planned.state, DorvafsUpgradeState::Running);
  // The storage flag adds the two storage zones behind the three masters; without it the plan
  // holds masters alone.
  const auto everything = d.upgrade_plan(id(70), {.image_uuid = id(2), .storage = true}, {}, at(1));
  ASSERT_EQ(everything.zones.size(), 5u);
  EXPECT_EQ(everything.zones[3].alias, "corvel-dorvafs-storage0");

  EXPECT_FALSE(d.upgrade_blocker());
  // Copied so that the nil target is the one difference. The refusal stores nothing, so the Begin
  // after it still finds the deployment free.
  auto nil = planned;
  nil.to_image_uuid = Uuid{};
  EXPECT_EQ(apply(d, Change::Upgrade{UpgradeChange::Begin{nil}}, at(2)),
            "the target image uuid is nil");
  EXPECT_EQ(apply(d, Change::Upgrade{UpgradeChange::Begin{planned}}, at(2)), "<accepted>");
  EXPECT_EQ(*d.upgrade_blocker(),
            "DorvaFS deployment fs is already being upgraded by operation " + id(70).to_string());
  // While an upgrade runs, a destroy is refused, so the two do not work on the same zones at once.
  EXPECT_EQ(apply(d, Change::DestroyBegin{{}, id(60)}, at(3)),
            "DorvaFS deployment fs is being upgraded by operation " + id(70).to_string());
  auto second = planned;
  second.operation_id = id(71);
  EXPECT_EQ(apply(d, Change::Upgrade{UpgradeChange::Begin{second}}, at(3)),
            "DorvaFS deployment fs is already being upgraded by operation " + id(70).to_string());

  // The state is reported ahead of the running upgrade. Begin for operation 70 still passes in
  // this state, because that upgrade is already stored, and it moves updated_at to at(4).
  d.state = State::Failed;
  EXPECT_EQ(*d.upgrade_blocker(),
            "DorvaFS deployment fs is failed; only an active deployment is upgraded");
  EXPECT_EQ(apply(d, Change::Upgrade{UpgradeChange::Begin{planned}}, at(4)), "<accepted>");
  EXPECT_EQ(d.updated_at, at(4));
}

TEST(DorvafsUpgrade, ZonesFinishAndFail) {
  auto d = deployment();
  d.image_stamp = "old";
  auto planned = d.upgrade_plan(id(70), {.image_uuid = id(2), .image_stamp = "new"}, {}, at(1));
  ASSERT_TRUE(d.apply(Change::Upgrade{UpgradeChange::Begin{planned}}, at(1)));
  const auto first = planned.zones[0].zone_uuid;

  // A foreign operation and a zone outside the plan get the same answer, so the text does not tell
  // which of the two was wrong.
  EXPECT_EQ(
      apply(d, Change::Upgrade{UpgradeChange::Zone{id(71), first, Phase::Upgraded, {}}}, at(2)),
      "not found");
  EXPECT_EQ(
      apply(d, Change::Upgrade{UpgradeChange::Zone{id(70), id(99), Phase::Upgraded, {}}}, at(2)),
      "not found");
  EXPECT_EQ(
      apply(d, Change::Upgrade{UpgradeChange::Zone{id(70), first, Phase::Reprovisioning, id(80)}},
            at(2)),
      "<accepted>");
  EXPECT_EQ(d.upgrade->zone(first)->job_id, id(80));
  // Finish needs every zone to be Upgraded and names the one that is not; here master0 is still
  // Reprovisioning.
  EXPECT_EQ(apply(d, Change::Upgrade{UpgradeChange::Finish{id(70), at(3)}}, at(3)),
            "zone corvel-dorvafs-master0 is not upgraded");
  // The empty job id in these changes also clears job 80, which the reprovisioning step had left
  // on the first zone.
  for (const auto& zone : planned.zones) {
    ASSERT_TRUE(d.apply(
        Change::Upgrade{UpgradeChange::Zone{id(70), zone.zone_uuid, Phase::Upgraded, {}}}, at(4)));
  }
  EXPECT_FALSE(d.upgrade->zone(first)->job_id);
  EXPECT_EQ(apply(d, Change::Upgrade{UpgradeChange::Finish{id(70), at(5)}}, at(5)), "<accepted>");
  // Finish moves the target image and stamp into the deployment. The failed upgrade further down
  // leaves image_uuid at id(1).
  EXPECT_EQ(d.image_uuid, id(2));
  EXPECT_EQ(d.image_stamp, "new");
  EXPECT_EQ(d.upgrade->finished_at, at(5));
  // Finish may be repeated, but a completed upgrade takes neither a zone change nor a Fail.
  EXPECT_EQ(apply(d, Change::Upgrade{UpgradeChange::Finish{id(70), at(6)}}, at(6)), "<accepted>");
  EXPECT_EQ(
      apply(d, Change::Upgrade{UpgradeChange::Zone{id(70), first, Phase::Pending, {}}}, at(6)),
      "upgrade " + id(70).to_string() + " is completed");
  EXPECT_EQ(apply(d, Change::Upgrade{UpgradeChange::Fail{id(70), "late", at(6)}}, at(6)),
            "upgrade " + id(70).to_string() + " already completed");
  EXPECT_FALSE(d.upgrade_blocker());

  auto stopped = deployment();
  // The plan was made from another record, but both were built under id(9), so the zone UUIDs
  // agree.
  ASSERT_TRUE(stopped.apply(Change::Upgrade{UpgradeChange::Begin{planned}}, at(1)));
  ASSERT_TRUE(
      stopped.apply(Change::Upgrade{UpgradeChange::Fail{id(70), "unhealthy", at(2)}}, at(2)));
  // A second Fail overwrites the first: the empty reason clears "unhealthy" and finished_at moves
  // from at(2) to at(3).
  ASSERT_TRUE(stopped.apply(Change::Upgrade{UpgradeChange::Fail{id(70), {}, at(3)}}, at(3)));
  EXPECT_EQ(stopped.upgrade->state, DorvafsUpgradeState::Failed);
  EXPECT_FALSE(stopped.upgrade->reason);
  EXPECT_EQ(stopped.upgrade->finished_at, at(3));
  EXPECT_EQ(stopped.image_uuid, id(1));
  EXPECT_EQ(apply(stopped, Change::DestroyBegin{{}, id(60)}, at(4)), "<accepted>");

  auto empty = deployment();
  auto no_zones = planned;
  // With no zones, none is left to upgrade, so Finish passes straight after Begin.
  no_zones.zones.clear();
  ASSERT_TRUE(empty.apply(Change::Upgrade{UpgradeChange::Begin{no_zones}}, at(1)));
  EXPECT_EQ(apply(empty, Change::Upgrade{UpgradeChange::Finish{id(70), at(2)}}, at(2)),
            "<accepted>");
}

TEST(DorvafsDeployment, ChangesReadFromJson) {
  // The single key picks the variant and its value holds the members; a null reason is accepted.
  auto change = record::from_json<Change>(
      R"({"DestroyEnd":{"reason":null,"operation_id":"00000000-0000-4000-8000-000000000061","state":"active"}})");
  ASSERT_TRUE(change) << change.error().message();
  EXPECT_TRUE(change->is<Change::DestroyEnd>());
  // The variant name is known here but its value is a string, and the message has to name the
  // variant that expected members.
  EXPECT_NE(record::from_json<Change>(R"({"State":"x"})")
                .error()
                .message()
                .find("expected struct variant DorvafsDeploymentChange::State"),
            std::string::npos);
}

}  // namespace
}  // namespace corvel::store
