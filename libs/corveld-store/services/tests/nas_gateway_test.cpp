/*
 * Checks which changes a NAS gateway set accepts or refuses, what they do to its generation and
 * fields, and how the set is written as JSON and schema. Most tests start from the set built by
 * serving(). The table of single changes runs through expect(), which works on its own copy, so
 * its rows don't affect one another. The test of field effects instead applies its changes to one
 * set in sequence, so their order matters there. The remaining tests build observations by hand to
 * question applied(), revoked() and removable().
 */
#include "corveld-store/services/nas_gateway.hpp"

#include <gtest/gtest.h>

#include "corvel-base/format.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/schema.hpp"

namespace corvel::store {
namespace {

using Change = NasGatewaySetChange;
using SetState = NasGatewaySetState;
using Role = NasGatewayRole;
using GwState = NasGatewayState;

const Time T0 = Time::from_unix(1'800'000'000);
// Differs from the time in serving(), so updated_at shows whether a change stamped the set.
const Time T1 = T0 + std::chrono::seconds(60);

Uuid id(int n) {
  return Uuid::parse(fmt::format("00000000-0000-4000-8000-{:012}", n)).take();
}
Ipv4Addr ip(std::string_view text) {
  return Ipv4Addr::parse(text).take();
}

const Uuid SET = id(1), OWNER = id(2), OTHER = id(3), GW_A = id(4), GW_B = id(5), GW_C = id(6),
           FS = id(7), FS2 = id(8), ATT = id(9), ATT2 = id(10), HOST = id(11);
// Must stay below SET, because constants at namespace scope in one source file are initialised in
// the order they are defined.
const std::string SET_ID = SET.to_string();

// Every gateway gets the same host and storage address, so only the instance id, and the role
// where it differs, tells them apart.
NasGateway gateway(const Uuid& instance, Role role) {
  return {.instance_id = instance,
          .role = role,
          .state = GwState::Ready,
          .host_cn_uuid = HOST,
          .storage_ipv4 = ip("10.9.0.1")};
}

// The instance id is the same for each grant, so two grants differ only by filesystem and address.
NasGrant grant(const Uuid& filesystem, std::string_view address) {
  return {.filesystem_id = filesystem, .instance_id = id(30), .ipv4 = ip(address)};
}

/// An active set with one active gateway, one export and one grant.
NasGatewaySet serving() {
  // The parts must agree: the grant is for an exported filesystem, and next_export_id 2 follows
  // the export id 1 in use. OWNER is the operation that Begin compares against.
  return {.id = SET,
          .state = SetState::Active,
          .state_reason = "as read",
          .operation_id = OWNER,
          .generation = 10,
          .takeover_epoch = 3,
          .gateways = {gateway(GW_A, Role::Active)},
          .exports = {{FS, 1}},
          .next_export_id = 2,
          .grants = {{ATT, grant(FS, "10.0.0.7")}},
          .created_at = T0,
          .updated_at = T0};
}

// For a refusal only the text is checked; the other two fields describe an accepted change.
struct Outcome {
  std::string text;  ///< "<accepted>" or the refusal.
  int generation_rise = 0;
  // False means an accepted change must leave the whole record as it was, updated_at included.
  bool stamped = true;
};

/// Applies the change; a refusal must leave the JSON as it was, and an acceptance raises the
/// counter as told.
void expect(NasGatewaySet set, const Change& change, const Outcome& want) {
  const auto before = record::to_json(set);
  const auto generation = set.generation;
  auto applied = set.apply(change, T1);
  // Names the change in any failure below, since the table rows have no names.
  SCOPED_TRACE(record::to_json(change));
  if (!applied) {
    // A change that should have been accepted fails here too, because its refusal text can't equal
    // "<accepted>".
    EXPECT_EQ(applied.error().message(), want.text);
    EXPECT_EQ(record::to_json(set), before);
    return;
  }
  // Stops at an unexpected acceptance, where the checks on counter and stamp would mean nothing.
  ASSERT_EQ("<accepted>", want.text);
  EXPECT_EQ(set.generation - generation, uint64_t(want.generation_rise));
  if (want.stamped) {
    EXPECT_EQ(set.updated_at, T1);
  } else {
    EXPECT_EQ(record::to_json(set), before);
  }
}

// Edits a fresh set and returns it, so a table row can state just its difference from serving().
NasGatewaySet with(auto edit) {
  auto set = serving();
  edit(set);
  return set;
}

// The three kinds of acceptance: stamped with the generation kept, stamped with the generation
// raised by one, and a repeat that touches nothing.
const Outcome ACCEPTED{"<accepted>"};
const Outcome RAISED{"<accepted>", 1};
const Outcome UNCHANGED{"<accepted>", 0, false};

// Adds the prefix that each refusal in the table carries.
Outcome refused(std::string text) {
  return {"conflict: " + std::move(text)};
}

TEST(NasGatewaySet, EachChangeAcceptedAndRefused) {
  // Only the state changes, so gateways, exports and grants remain. That allows tests of which
  // repeats and cleanups still pass during deletion.
  const auto deleting = [](NasGatewaySet& s) { s.state = SetState::Deleting; };
  // At the largest value a further raise would wrap to 0, so changes that need one must be
  // refused.
  const auto full_counter = [](NasGatewaySet& s) { s.generation = UINT64_MAX; };
  const auto last_generation =
      refused(fmt::format("gateway set {} is at its last generation", SET_ID));
  const auto not_member =
      refused(fmt::format("gateway {} is not in set {}", GW_C.to_string(), SET_ID));
  const auto is_deleting = refused(fmt::format("gateway set {} is deleting", SET_ID));
  // Repeats are recognised before the deletion check: Begin by the current operation returns
  // unchanged even with a wrong previous id, and so does an identical Grant. Adding a present
  // gateway is unchanged even in another role or in a set that already has its limit of two.
  // Removing, releasing or revoking something absent is accepted without a raise, but Fence,
  // Observed, GatewayState and Takeover refuse a gateway outside the set. Begin refuses Deleting
  // while exports remain; State does not. One address may be granted two filesystems, but not the
  // same one twice.
  const std::tuple<NasGatewaySet, Change, Outcome> cases[] = {
      // State
      {serving(), Change::State{SetState::Degraded, std::nullopt}, ACCEPTED},
      {with(deleting), Change::State{SetState::Failed, std::nullopt}, ACCEPTED},
      {with(deleting), Change::State{SetState::Active, std::nullopt}, is_deleting},
      // Begin
      {with(deleting), Change::Begin{SetState::Active, OWNER, id(99)}, UNCHANGED},
      {serving(), Change::Begin{SetState::Degraded, OTHER, OWNER}, ACCEPTED},
      {serving(), Change::Begin{SetState::Degraded, OTHER, OTHER},
       refused(fmt::format("gateway set {} changed; read it again", SET_ID))},
      {with(deleting), Change::Begin{SetState::Active, OTHER, OWNER}, is_deleting},
      {serving(), Change::Begin{SetState::Deleting, OTHER, OWNER},
       refused(fmt::format("gateway set {} still exports", SET_ID))},
      {serving(), Change::State{SetState::Deleting, std::nullopt}, ACCEPTED},
      // AddGateway
      {serving(), Change::AddGateway{gateway(GW_B, Role::Standby)}, RAISED},
      {with([](auto& s) { s.gateways.clear(); }), Change::AddGateway{gateway(GW_B, Role::Active)},
       RAISED},
      {serving(), Change::AddGateway{gateway(GW_A, Role::Standby)}, UNCHANGED},
      {serving(), Change::AddGateway{gateway(GW_B, Role::Active)},
       refused(fmt::format("gateway set {} has an active gateway", SET_ID))},
      {with([](auto& s) { s.gateways.push_back(gateway(GW_B, Role::Standby)); }),
       Change::AddGateway{gateway(GW_C, Role::Standby)},
       refused(fmt::format("gateway set {} is full", SET_ID))},
      {with([](auto& s) { s.gateways.push_back(gateway(GW_B, Role::Standby)); }),
       Change::AddGateway{gateway(GW_B, Role::Active)}, UNCHANGED},
      {with(full_counter), Change::AddGateway{gateway(GW_B, Role::Standby)}, last_generation},
      // GatewayState
      {serving(), Change::GatewayState{GW_A, GwState::Draining, std::nullopt}, ACCEPTED},
      {serving(), Change::GatewayState{GW_C, GwState::Ready, HOST}, not_member},
      // RemoveGateway
      {serving(), Change::RemoveGateway{GW_A}, RAISED},
      {serving(), Change::RemoveGateway{GW_C}, ACCEPTED},
      {with(full_counter), Change::RemoveGateway{GW_A}, last_generation},
      // Fence
      {serving(), Change::Fence{GW_A}, ACCEPTED},
      {serving(), Change::Fence{GW_C}, not_member},
      // Observed
      {serving(), Change::Observed{GW_A, {.takeover_epoch = 3, .state = "any text"}}, ACCEPTED},
      {serving(), Change::Observed{GW_C, {}}, not_member},
      // Takeover
      {serving(), Change::Takeover{GW_A, ip("10.0.0.2")}, RAISED},
      {serving(), Change::Takeover{GW_C, ip("10.0.0.2")}, not_member},
      {with([](auto& s) { s.takeover_epoch = UINT64_MAX; }), Change::Takeover{GW_A, ip("10.0.0.2")},
       refused(fmt::format("gateway set {} is at its last takeover epoch", SET_ID))},
      // AssignExport
      {serving(), Change::AssignExport{FS2}, RAISED},
      {with(deleting), Change::AssignExport{FS}, UNCHANGED},
      {with(deleting), Change::AssignExport{FS2}, is_deleting},
      {with([](auto& s) { s.next_export_id = 65535; }), Change::AssignExport{FS2},
       refused(fmt::format("gateway set {} has no export id left", SET_ID))},
      {with([](auto& s) { s.next_export_id = 0; }), Change::AssignExport{FS2},
       refused(fmt::format("gateway set {} has no export id left", SET_ID))},
      // ReleaseExport
      {with([](auto& s) { s.grants.clear(); }), Change::ReleaseExport{FS}, RAISED},
      {serving(), Change::ReleaseExport{FS2}, ACCEPTED},
      {serving(), Change::ReleaseExport{FS},
       refused(
           fmt::format("filesystem {} is still attached through set {}", FS.to_string(), SET_ID))},
      // Grant
      {serving(), Change::Grant{ATT2, grant(FS, "10.0.0.8")}, RAISED},
      {with([](auto& s) { s.exports[FS2] = 2; }), Change::Grant{ATT2, grant(FS2, "10.0.0.7")},
       RAISED},
      {with(deleting), Change::Grant{ATT, grant(FS, "10.0.0.7")}, UNCHANGED},
      {with(deleting), Change::Grant{ATT, grant(FS, "10.0.0.9")},
       refused(fmt::format("attachment {} has another grant", ATT.to_string()))},
      {with(deleting), Change::Grant{ATT2, grant(FS, "10.0.0.8")}, is_deleting},
      {serving(), Change::Grant{ATT2, grant(FS2, "10.0.0.8")},
       refused(fmt::format("filesystem {} is not exported by set {}", FS2.to_string(), SET_ID))},
      {serving(), Change::Grant{ATT2, grant(FS, "10.0.0.7")},
       refused(fmt::format("10.0.0.7 is already granted filesystem {}", FS.to_string()))},
      // Revoke
      {serving(), Change::Revoke{ATT}, RAISED},
      {serving(), Change::Revoke{ATT2}, ACCEPTED},
      {with(full_counter), Change::Revoke{ATT}, last_generation},
      // BumpGeneration
      {with(deleting), Change::BumpGeneration{}, RAISED},
      {with(full_counter), Change::BumpGeneration{}, last_generation},
  };
  for (const auto& [set, change, want] : cases) expect(set, change, want);
}

TEST(NasGatewaySet, ChangesDoWhatTheySay) {
  auto set = serving();
  set.gateways.push_back(gateway(GW_B, Role::Standby));
  // Gives the fence an observation to clear; otherwise the check for an empty one would pass
  // without proving anything.
  set.gateways[0].observed = NasGatewayObservation{.takeover_epoch = 3};

  // A fence keeps the role but takes the gateway back to Provisioning without host or observation,
  // so the active role stays put until a takeover moves it.
  ASSERT_TRUE(set.apply(Change::Fence{GW_A}, T1));
  EXPECT_EQ(set.gateways[0].role, Role::Active);
  EXPECT_EQ(set.gateways[0].state, GwState::Provisioning);
  EXPECT_EQ(set.gateways[0].host_cn_uuid, std::nullopt);
  EXPECT_EQ(set.gateways[0].observed, std::nullopt);

  // Ready alone doesn't place the gateway: the fence removed its host and this change carries
  // none. The next change carries HOST and places it.
  ASSERT_TRUE(set.apply(Change::GatewayState{GW_A, GwState::Ready, std::nullopt}, T1));
  EXPECT_EQ(set.gateways[0].host_cn_uuid, std::nullopt);
  ASSERT_TRUE(set.apply(Change::GatewayState{GW_A, GwState::Ready, HOST}, T1));
  EXPECT_EQ(set.gateways[0].host_cn_uuid, HOST);

  // Takeover changes both roles in one step, so the set never ends up with two active gateways. It
  // also sets the service address and raises the epoch from 3 to 4.
  ASSERT_TRUE(set.apply(Change::Takeover{GW_B, ip("10.0.0.3")}, T1));
  EXPECT_EQ(set.gateways[0].role, Role::Standby);
  EXPECT_EQ(set.gateways[1].role, Role::Active);
  EXPECT_EQ(set.active(), &set.gateways[1]);
  EXPECT_EQ(set.service_ipv4, ip("10.0.0.3"));
  EXPECT_EQ(set.takeover_epoch, 4u);
  // Of the four changes so far only the takeover raised the generation, from 10 to 11.
  EXPECT_EQ(set.generation, 11u);

  ASSERT_TRUE(set.apply(Change::RemoveGateway{GW_A}, T1));
  ASSERT_EQ(set.gateways.size(), 1u);
  // Removing GW_A moves GW_B to the front, so a pointer or index taken before the removal must not
  // be reused.
  EXPECT_EQ(set.gateway(GW_B), &set.gateways[0]);
  EXPECT_EQ(set.gateway(GW_A), nullptr);

  // The grant has to go first, as an export with a grant can't be released.
  set.grants.clear();
  // The highest id handed out is 65534; the counter then rests at 65535, which the table above
  // shows as refused. FS had id 1 before its release and now gets 65534, so a released id isn't
  // given out again here.
  set.next_export_id = 65534;
  ASSERT_TRUE(set.apply(Change::ReleaseExport{FS}, T1));
  ASSERT_TRUE(set.apply(Change::AssignExport{FS}, T1));
  EXPECT_EQ(set.exports.at(FS), 65534);
  EXPECT_EQ(set.next_export_id, 65535);
}

// Compares two questions about a generation: whether the gateways that matter have applied it, and
// whether access revoked by it is really gone.
TEST(NasGatewaySet, AppliedRevokedAndRemovable) {
  const auto seen = [](std::optional<uint64_t> generation, Role role, uint64_t epoch) {
    return NasGatewayObservation{
        .applied_generation = generation, .takeover_epoch = epoch, .role = role};
  };
  auto set = serving();
  set.gateways.push_back(gateway(GW_B, Role::Standby));
  set.gateways[0].observed = seen(10, Role::Active, 3);
  // The standby reports epoch 0 while the set is at 3 and still counts, so the epoch is held
  // against the active gateway only.
  set.gateways[1].observed = seen(10, Role::Standby, 0);
  EXPECT_TRUE(set.applied(10));
  EXPECT_FALSE(set.applied(11));

  auto stale_epoch = set;
  // Epoch 2 is behind the set's 3, so the active gateway's report predates the latest takeover and
  // doesn't count, though its generation is right.
  stale_epoch.gateways[0].observed = seen(10, Role::Active, 2);
  EXPECT_FALSE(stale_epoch.applied(10));
  auto wrong_role = set;
  // A gateway that still reports itself as standby hasn't taken up the active role the set gives
  // it.
  wrong_role.gateways[0].observed = seen(10, Role::Standby, 3);
  EXPECT_FALSE(wrong_role.applied(10));
  auto unready_standby = set;
  // A standby that isn't Ready is left out, so its missing observation doesn't hold up the answer.
  unready_standby.gateways[1].state = GwState::Provisioning;
  unready_standby.gateways[1].observed.reset();
  EXPECT_TRUE(unready_standby.applied(10));
  auto none_ready = unready_standby;
  none_ready.gateways[0].state = GwState::Failed;
  // With no Ready gateway the answer is false even for generation 0, which any report would
  // satisfy.
  EXPECT_FALSE(none_ready.applied(0));

  EXPECT_TRUE(set.revoked(10));
  EXPECT_FALSE(set.revoked(11));
  // An active gateway without a host can't hold up a revocation, even for generation 99. The
  // standby, still at 10, doesn't either.
  auto unplaced = set;
  unplaced.gateways[0].state = GwState::Provisioning;
  unplaced.gateways[0].host_cn_uuid.reset();
  unplaced.gateways[0].observed.reset();
  EXPECT_TRUE(unplaced.revoked(99));
  // This gateway still has a host but no report, so nothing proves it has dropped the access, and
  // even generation 0 gives false.
  auto unobserved = set;
  unobserved.gateways[0].observed.reset();
  EXPECT_FALSE(unobserved.revoked(0));
  // Unlike applied(), an empty set answers true, since no gateway is left to serve anyone.
  EXPECT_TRUE((NasGatewaySet{}).revoked(5));

  EXPECT_EQ(set.removable().error().message(),
            fmt::format("conflict: gateway set {} is active, not deleting", SET_ID));
  // Removal needs the Deleting state as well as empty contents, so this set passes until a grant
  // is put in. One leftover grant is enough to refuse, although the message speaks of gateways or
  // exports.
  auto emptied = NasGatewaySet{.id = SET, .state = SetState::Deleting};
  EXPECT_TRUE(emptied.removable());
  emptied.grants[ATT] = grant(FS, "10.0.0.7");
  EXPECT_EQ(emptied.removable().error().message(),
            fmt::format("conflict: gateway set {} still has gateways or exports", SET_ID));
}

TEST(NasGatewaySet, JsonAndSchemas) {
  auto set = serving();
  set.grants.clear();
  // Given in reverse to show that the JSON orders exports by filesystem id: FS ends in 7 and FS2
  // in 8.
  set.exports = {{FS2, 2}, {FS, 1}};
  const auto json = record::to_json(set);
  // Empty grants are left out of the JSON, and reading it back must still give an equal set.
  EXPECT_EQ(json.find("grants"), std::string::npos);
  EXPECT_NE(
      json.find(fmt::format(R"("exports":{{"{}":1,"{}":2}})", FS.to_string(), FS2.to_string())),
      std::string::npos);
  EXPECT_EQ(record::from_json<NasGatewaySet>(json).take(), set);
  // Role refuses a word it doesn't know, while a gateway state turns one into Unknown, so an
  // unfamiliar state doesn't make the record unreadable.
  EXPECT_FALSE(record::from_json<Role>(R"("unknown")"));
  EXPECT_EQ(record::from_json<GwState>(R"("gone")").take(), GwState::Unknown);

  const auto settings = record::SchemaSettings::data_model();
  // Grants are absent from the required names because they may be omitted when empty; exports and
  // gateways are required.
  EXPECT_EQ(
      record::to_json(record::member_of(record::schema_of<NasGatewaySet>(settings), "required")),
      R"(["created_at","deployment_id","exports","gateways","generation","id",)"
      R"("next_export_id","operation_id","project_id","silo_id","state","subnet_id",)"
      R"("takeover_epoch","tenant_id","updated_at","vpc_id"])");
  const auto gw_states = record::schema_of<GwState>(settings);
  const auto entries = *record::member_of(gw_states, "oneOf").as_array();
  // Asserts the size first because the checks below index both entries.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(record::to_json(record::member_of(entries[0], "enum")),
            R"(["provisioning","ready","failed","unknown"])");
  EXPECT_EQ(record::to_json(record::member_of(entries[1], "enum")), R"(["draining"])");

  // A change without fields is written as a bare string, and one with fields as an object whose
  // single key is its name. Both forms must read back to an equal change.
  const std::pair<Change, std::string> changes[] = {
      {Change::BumpGeneration{}, R"("BumpGeneration")"},
      {Change::Revoke{ATT},
       fmt::format(R"({{"Revoke":{{"attachment_id":"{}"}}}})", ATT.to_string())},
  };
  for (const auto& [change, text] : changes) {
    EXPECT_EQ(record::to_json(change), text);
    EXPECT_EQ(record::from_json<Change>(text).take(), change);
  }
  const Change add = Change::AddGateway{gateway(GW_A, Role::Active)};
  // The gateway's own fields sit directly under the change name, with no extra key between them.
  EXPECT_TRUE(record::to_json(add).starts_with(R"({"AddGateway":{"instance_id":)"));
}

}  // namespace
}  // namespace corvel::store
