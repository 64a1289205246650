/*
 * Exercises the rules for external IPs on in-memory records: creation checks, release, binding to
 * a load balancer, the steps that end the binding, and the NIC derived from a bound address. The
 * fixtures share fixed ids so that they agree with one another, and a case usually alters one
 * field and expects the exact refusal text. Binding calls are wrapped in helpers that compare JSON
 * before and after, so a refusal that left a half-made edit would fail. One test checks derived
 * ids and MACs against Python and needs /usr/bin/python3.
 */
#include "corveld-store/services/external_ip.hpp"

#include <gtest/gtest.h>

#include "corvel-base/format.hpp"
#include "corvel-base/process.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/schema.hpp"

namespace corvel::store {
namespace {

using S = ExternalIpState;
using Step = LbBindingStep;

// Fixed so that expected JSON can be written out: T0 is 2027-01-15T08:00:00Z, and T1 shows up
// below as 08:01:00Z.
const Time T0 = Time::from_unix(1'800'000'000);
const Time T1 = T0 + std::chrono::seconds(60);

// Pads `n` to the twelve digits of the last group, so id(10) ends in 000000000010. `n` must not be
// negative, or the sign would land among the digits.
Uuid id(int n) {
  return Uuid::parse(fmt::format("00000000-0000-4000-8000-{:012}", n)).take();
}
// These ids tie the fixtures together. Tests that need a mismatch use numbers outside this set,
// such as id(51) or id(99).
const Uuid LB_ID = id(1), IP_ID = id(2), TENANT = id(3), PROJECT = id(4), SUBNET = id(5),
           NETWORK = id(6), ZONE = id(7), HOST = id(8), TAG = id(9);

// An address with no binding. Generation 4 means that a successful bind moves it to 5, the number
// `bound` starts from.
ExternalIp address(S state = S::Held) {
  return {.id = IP_ID,
          .tenant_id = TENANT,
          .project_id = PROJECT,
          .name = "front",
          .state = state,
          .address = IpAddr::parse("203.0.113.5").take(),
          .network_id = NETWORK,
          .external_nic_tag = TAG,
          .generation = 4,
          .created_at = T0,
          .updated_at = T0};
}

// Already names the address in `external_ip_id`, which beginning a binding requires. Its one
// incarnation places ZONE on HOST, and it also blocks freeing the address until it is cleared.
LoadBalancer balancer(LoadBalancerState state = LoadBalancerState::Provisioning) {
  return {.id = LB_ID,
          .tenant_id = TENANT,
          .project_id = PROJECT,
          .vpc_id = id(10),
          .subnet_id = SUBNET,
          .name = "front",
          .generation = 1,
          .state = state,
          .external_ip_id = IP_ID,
          .incarnations = {{.instance_id = ZONE, .host_cn_uuid = HOST}},
          .created_at = T0,
          .updated_at = T0};
}

/// An address bound to `balancer()` at generation 5, in `state`.
ExternalIp bound(S state) {
  auto ip = address(state);
  // The row and its binding start out equal at 5. Later steps raise the row's generation but
  // callers keep passing 5, because a step is matched against the binding's own generation.
  ip.generation = 5;
  ip.binding = ExternalIpBinding{
      .consumer = ExternalIpConsumer::LoadBalancer{LB_ID}, .generation = 5, .since = T0};
  return ip;
}

/// The platform instance of `balancer()`'s zone, and the external subnet of `address()`.
Instance lb_zone() {
  // Instance id, host and provenance all have to fit the balancer's incarnation; the NIC test
  // breaks host and provenance in turn.
  return {.id = ZONE,
          .tenant_id = TENANT,
          .project_id = PROJECT,
          .primary_subnet_id = SUBNET,
          .host_cn_uuid = HOST,
          .provenance = InstanceProvenance::PlatformLoadBalancer};
}

// `id` and `nic_tag` equal the address's `network_id` and `external_nic_tag`.
Subnet external_subnet() {
  return {.id = NETWORK,
          .kind = NetworkKind::External,
          .nic_tag = TAG,
          .purposes = {AddressPurpose::ExternalIp}};
}

std::string outcome(const auto& result) {
  if (!result) return result.error().message();
  // Chosen at compile time: a result whose value compares with `true` tells whether anything
  // changed, and other results fall through to "<accepted>". The error check above must come
  // first, since a refused result has no value to read.
  if constexpr (requires { *result == true; }) return *result ? "<changed>" : "<unchanged>";
  return "<accepted>";
}

/// One step; a refusal must leave both records' JSON as they were.
std::string step(ExternalIp& ip, LoadBalancer& lb, uint64_t generation, Step s) {
  const auto before = record::to_json(ip) + record::to_json(lb);
  auto changed = change_load_balancer_binding(ip, lb, generation, s, T1);
  // "Unchanged" is held to the same standard as a refusal: repeating a finished step must not
  // raise a generation or touch a timestamp in either record.
  if (!changed || !*changed) EXPECT_EQ(record::to_json(ip) + record::to_json(lb), before);
  return outcome(changed);
}

TEST(ExternalIp, CreateChecksAndRefusals) {
  // The limit counts bytes and 63 is the last length allowed, so the pair 63 and 64 pins the
  // boundary.
  const std::pair<std::string, std::string> names[] = {
      {std::string(63, 'n'), "<accepted>"},
      {std::string(64, 'n'), "conflict: external_ip exceeds 63 bytes (64 given)"},
      {"", "conflict: external_ip is empty"},
      {"a/b", "conflict: external_ip contains '/' which is reserved for key separators"},
  };
  for (const auto& [name, text] : names) {
    // The 5000-byte description goes with each name, so the accepted case also shows that a
    // description of that size passes.
    const auto checked = NewExternalIp{name, std::string(5000, 'd')}.validate();
    EXPECT_EQ(outcome(checked), text);
    // A refusal is the store's own conflict, which a caller can tell apart.
    if (!checked) EXPECT_NE(checked.error().find<StoreError>(), nullptr) << name;
  }
  EXPECT_EQ(name_taken("web").to_string(),
            "conflict: An external IP named \"web\" already exists in this project.");
  EXPECT_EQ(already_freed(IP_ID).to_string(),
            "conflict: external IP 00000000-0000-4000-8000-000000000002 was already released");
  EXPECT_EQ(id_reused(IP_ID).to_string(),
            "conflict: external IP id 00000000-0000-4000-8000-000000000002 is already in use");
}

TEST(ExternalIp, ReleaseUseAndEvent) {
  auto ip = address();
  // The first release sets the deadline 30 minutes after its own time. The second, a minute later,
  // must keep that deadline, so repeated calls cannot push it back.
  EXPECT_EQ(outcome(begin_release(ip, T0)), "<changed>");
  EXPECT_EQ(ip.releasable_at, T0 + std::chrono::minutes(30));
  EXPECT_EQ(outcome(begin_release(ip, T1)), "<unchanged>");
  EXPECT_EQ(ip.releasable_at, T0 + std::chrono::minutes(30));
  auto nat = address(S::Bound);
  nat.binding = ExternalIpBinding{.consumer = ExternalIpConsumer::NatGateway{id(40)}};
  EXPECT_EQ(outcome(begin_release(nat, T0)),
            "conflict: External IP front is in use. Remove it from its load balancer first.");
  EXPECT_EQ(nat.address_use(), ExternalIpUse::NatGateway);
  EXPECT_EQ(address().address_use(), ExternalIpUse::Idle);

  // `for_row` is given no time, so the event's time has to come from the row, whose timestamps are
  // T0. Who was using the address is likewise read from the row's binding.
  const auto event = ExternalIpEvent::for_row(nat, ExternalIpEventKind::Freed{});
  EXPECT_EQ(event.at, T0);
  EXPECT_EQ(event.external_ip_id, IP_ID);
  EXPECT_EQ(event.address_use, ExternalIpUse::NatGateway);
  EXPECT_EQ(record::to_json(event.event), R"({"type":"freed"})");
}

TEST(ExternalIp, BeginLoadBalancerBinding) {
  // Takes `ip` by value, so the cases cannot affect each other and the JSON comparison looks at
  // this call's own copy.
  const auto begin = [](ExternalIp ip, const LoadBalancer& lb) {
    const auto before = record::to_json(ip);
    auto begun = begin_load_balancer_binding(ip, lb, T1);
    if (!begun) EXPECT_EQ(record::to_json(ip), before);
    return outcome(begun);
  };
  const std::string requires_v4 =
      "conflict: The load balancer requires a reserved IPv4 allocation from its project.";
  // Each record below breaks one condition and is paired with an otherwise good partner, so the
  // text can be traced to that condition. Another project's address is answered as "not found",
  // not as a conflict.
  auto other_project = address();
  other_project.project_id = id(99);
  auto v6 = address();
  v6.address = IpAddr::parse("2001:db8::5").take();
  auto automatic = address();
  automatic.kind = ExternalIpKind::Auto;
  auto floating = balancer();
  floating.floating_ip_id = id(50);
  auto internal = balancer();
  internal.exposure = LbExposure::Internal;
  auto elsewhere = balancer();
  elsewhere.external_ip_id = id(51);
  auto full = address();
  // Adding one would wrap to 0, so the bind is refused instead.
  full.generation = UINT64_MAX;
  const std::tuple<ExternalIp, LoadBalancer, std::string> cases[] = {
      {other_project, balancer(), "not found"},
      {address(), floating, requires_v4},
      {address(), internal, requires_v4},
      {address(), elsewhere, requires_v4},
      {automatic, balancer(), requires_v4},
      {v6, balancer(), requires_v4},
      {address(S::Releasing), balancer(),
       "conflict: The external IP is already in use or being released."},
      {full, balancer(), "conflict: External IP generation exhausted."},
      {address(), balancer(), "<accepted>"},
  };
  for (const auto& [ip, lb, text] : cases) EXPECT_EQ(begin(ip, lb), text);

  auto ip = address();
  ASSERT_TRUE(begin_load_balancer_binding(ip, balancer(), T1));
  EXPECT_EQ(ip.state, S::Binding);
  // Up from 4, and the binding stores the new value. That 5 is what later steps must present to
  // prove they mean this binding.
  EXPECT_EQ(ip.generation, 5u);
  EXPECT_EQ(record::to_json(ip.binding),
            R"({"consumer":{"kind":"load-balancer","id":"00000000-0000-4000-8000-000000000001"},)"
            R"("generation":5,"since":"2027-01-15T08:01:00Z"})");
}

// Walks one binding from Binding to Held. Each step that changes something adds one to both
// generations: the address goes 5, 6, 7, 8 and the balancer 1, 2, 3, 4, while the binding's
// generation stays 5 until it is removed.
TEST(ExternalIp, BindingStepsThroughDeletion) {
  auto ip = bound(S::Binding);
  auto lb = balancer();
  EXPECT_EQ(step(ip, lb, 4, Step::Bound), "conflict: The external IP binding has changed.");
  EXPECT_EQ(step(ip, lb, 5, Step::Withdraw),
            "conflict: Delete the load balancer before withdrawing its address.");
  EXPECT_EQ(step(ip, lb, 5, Step::Free),
            "conflict: Withdraw the external port and delete its zones before freeing the "
            "address.");
  EXPECT_EQ(step(ip, lb, 5, Step::Bound), "<changed>");
  EXPECT_EQ(std::tuple(ip.state, ip.generation, lb.generation), std::tuple(S::Bound, 6, 2));
  // The same step again is accepted without effect, so a caller that lost the first answer may
  // repeat it.
  EXPECT_EQ(step(ip, lb, 5, Step::Bound), "<unchanged>");

  // Deletion takes precedence over repetition: the Bound step that was just "unchanged" is now
  // refused, and Withdraw becomes possible.
  lb.state = LoadBalancerState::Deleting;
  EXPECT_EQ(step(ip, lb, 5, Step::Bound), "conflict: The load balancer is being deleted.");
  EXPECT_EQ(step(ip, lb, 5, Step::Withdraw), "<changed>");
  EXPECT_EQ(ip.state, S::Unbinding);
  EXPECT_EQ(step(ip, lb, 5, Step::Withdraw), "<unchanged>");
  EXPECT_EQ(step(ip, lb, 5, Step::Free),
            "conflict: Withdraw the external port and delete its zones before freeing the "
            "address.");
  // Free needs both conditions: the address withdrawn and no zones left. The refusal above had the
  // first but not the second.
  lb.incarnations.clear();
  EXPECT_EQ(step(ip, lb, 5, Step::Free), "<changed>");
  EXPECT_EQ(std::tuple(ip.state, ip.generation, lb.generation), std::tuple(S::Held, 8, 4));
  EXPECT_EQ(ip.binding, std::nullopt);
  EXPECT_EQ(lb.external_ip_id, std::nullopt);
  EXPECT_EQ(ip.kind, ExternalIpKind::Reserved);
  // The binding is gone, yet a repeated Free with its old generation still counts as done.
  // Generation 8 is the row's current one but never named a binding here, so it is refused, and so
  // is going back to Bound.
  EXPECT_EQ(step(ip, lb, 5, Step::Free), "<unchanged>");
  EXPECT_EQ(step(ip, lb, 8, Step::Free), "conflict: The external IP has no active binding.");
  EXPECT_EQ(step(ip, lb, 5, Step::Bound), "conflict: The external IP has no active binding.");

  auto unbinding = bound(S::Releasing);
  auto deleting = balancer(LoadBalancerState::Deleting);
  EXPECT_EQ(step(unbinding, deleting, 5, Step::Withdraw),
            "conflict: The external IP is not attached.");
  // The assignment resets `lb` to a balancer that is not being deleted and still names the
  // address, then passes that same object by reference. The refusal therefore comes from the
  // address's state.
  EXPECT_EQ(step(unbinding, lb = balancer(), 5, Step::Bound),
            "conflict: The external IP is not being bound.");

  auto stranger = balancer();
  stranger.tenant_id = id(98);
  auto any = bound(S::Binding);
  EXPECT_EQ(step(any, stranger, 5, Step::Bound), "not found");

  auto full_ip = bound(S::Binding);
  // Both values are set so that the check against the binding passes and the overflow check is
  // reached. With the binding left at 5, the step would be refused as changed.
  full_ip.generation = full_ip.binding->generation = UINT64_MAX;
  auto fresh = balancer();
  EXPECT_EQ(step(full_ip, fresh, UINT64_MAX, Step::Bound),
            "conflict: External IP generation exhausted.");
  auto full_lb = balancer();
  // Here the address could still advance and only the balancer is full. The step has to refuse
  // before it edits the address, which `step` checks.
  full_lb.generation = UINT64_MAX;
  auto binding = bound(S::Binding);
  EXPECT_EQ(step(binding, full_lb, 5, Step::Bound),
            "conflict: Load balancer generation exhausted.");
}

TEST(ExternalIp, DirectExternalNicFromIds) {
  const auto zone = lb_zone();
  const auto external = external_subnet();
  const auto nic = load_balancer_external_nic(balancer(), bound(S::Bound), zone, external, 5);
  ASSERT_TRUE(nic) << nic.error().message();
  // uuid.uuid5(lb, "direct-external-nic"); sha1(ip.bytes + b"direct-external-mac")[:5]
  EXPECT_EQ(nic->id.to_string(), "48fb6501-1745-586f-9ee3-23d552052cce");
  // The leading 02 marks a locally administered unicast address, and the five hash bytes fill the
  // rest. The MAC thus depends on the address's id alone and stays the same when the NIC is
  // derived again.
  EXPECT_EQ(nic->mac, "02:7b:d8:eb:6d:a1");
  EXPECT_EQ(nic->name, "external");
  EXPECT_EQ(nic->primary_ipv4, Ipv4Addr::parse("203.0.113.5").take());
  EXPECT_EQ(nic->created_at, T0);
  EXPECT_EQ(nic->vpc_id, id(10));

  const std::string changed = "conflict: load balancer external binding or placement changed";
  auto unplaced = zone;
  unplaced.host_cn_uuid.reset();
  auto tenant_zone = zone;
  tenant_zone.provenance = InstanceProvenance::Tenant;
  auto untagged = external;
  untagged.nic_tag.reset();
  auto v6 = bound(S::Bound);
  v6.address = IpAddr::parse("2001:db8::5").take();
  // Paired below with the unplaced instance, so two conditions fail at once. The expected text
  // shows that placement is checked before the address family.
  auto v6_unplaced = v6;
  // An address with no binding gets its own message. A stale generation, an address being unbound,
  // a lost placement, a tenant's instance and an untagged subnet share one text.
  const std::tuple<ExternalIp, Instance, Subnet, uint64_t, std::string> cases[] = {
      {address(), zone, external, 5, "conflict: external IP is not bound to a consumer"},
      {bound(S::Bound), zone, external, 4, changed},
      {bound(S::Unbinding), zone, external, 5, changed},
      {bound(S::Bound), unplaced, external, 5, changed},
      {bound(S::Bound), tenant_zone, external, 5, changed},
      {bound(S::Bound), zone, untagged, 5, changed},
      {v6, zone, external, 5, "conflict: direct load balancers require an IPv4 allocation"},
      {v6_unplaced, unplaced, external, 5, changed},
  };
  for (const auto& [ip, instance, subnet, generation, text] : cases) {
    EXPECT_EQ(outcome(load_balancer_external_nic(balancer(), ip, instance, subnet, generation)),
              text);
  }
}

TEST(ExternalIp, NicIdAndMacAgreeWithPythonHashlib) {
  // Prints id and MAC in the same layout as `ours`, one line per input pair, so the two outputs
  // can be compared as whole strings.
  constexpr std::string_view script = R"(
import hashlib, sys, uuid
for line in sys.stdin:
    lb, ip = (uuid.UUID(text) for text in line.split())
    mac = hashlib.sha1(ip.bytes + b"direct-external-mac").digest()[:5]
    print(uuid.uuid5(lb, "direct-external-nic"), "02:" + ":".join("%02x" % b for b in mac))
)";
  const auto zone = lb_zone();
  const auto external = external_subnet();
  std::string input, ours;
  for (int n = 0; n < 32; ++n) {
    auto lb = balancer();
    auto ip = bound(S::Bound);
    // New ids need both links renewed: the balancer's `external_ip_id` and the binding's consumer.
    // Leaving either at the fixture's value would make the records disagree.
    lb.id = Uuid::random();
    ip.id = Uuid::random();
    lb.external_ip_id = ip.id;
    ip.binding->consumer = ExternalIpConsumer::LoadBalancer{lb.id};
    const auto nic = load_balancer_external_nic(lb, ip, zone, external, 5).take();
    EXPECT_EQ(nic.id, external_nic_id(lb.id));
    input += lb.id.to_string() + " " + ip.id.to_string() + "\n";
    ours += nic.id.to_string() + " " + nic.mac + "\n";
  }
  auto run = run_process(
      {.argv = {"/usr/bin/python3", "-c", std::string(script)}, .input = input, .timeout = 60s});
  // Tells a process that could not be run from a script that failed: the first prints the launch
  // error, the second what the script wrote to stderr. Either one fails the test; nothing is
  // skipped.
  ASSERT_TRUE(run && run->status.success()) << (run ? run->err : run.error().message());
  EXPECT_EQ(run->out, ours);
}

TEST(ExternalIp, JsonSchemasAndValues) {
  // An unknown consumer kind fails to parse and is not mapped to a fallback, while a known kind
  // may carry a `nic_id` as well.
  EXPECT_FALSE(record::from_json<ExternalIpConsumer>(
      R"({"kind":"instance","id":"00000000-0000-4000-8000-000000000001"})"));
  EXPECT_TRUE(record::from_json<ExternalIpConsumer>(
      R"({"kind":"load-balancer","id":"00000000-0000-4000-8000-000000000001",)"
      R"("nic_id":"00000000-0000-4000-8000-000000000002"})"));
  EXPECT_EQ(record::from_json<SiloExternalIpPolicy>("{}").take().charge_instance_ips, false);
  EXPECT_FALSE(record::from_json<ExternalIpEventKind>(R"({"type":"converted"})"));

  auto ip = address();
  // Larger than a double can hold exactly, so this fails if the number passes through floating
  // point while being written or read.
  ip.generation = UINT64_MAX;
  const auto json = record::to_json(ip);
  EXPECT_NE(json.find("\"generation\":18446744073709551615"), std::string::npos);
  EXPECT_EQ(record::from_json<ExternalIp>(json).take().generation, UINT64_MAX);

  const auto schema = record::schema_of<ExternalIp>(record::SchemaSettings::data_model());
  // Pins the number of required members, so adding or removing one in the record has to be matched
  // here.
  EXPECT_EQ(record::member_of(schema, "required").as_array()->size(), 13u);
  EXPECT_EQ(offered_external_ip_kinds(),
            (std::vector{ExternalIpKind::Reserved, ExternalIpKind::Auto}));
  EXPECT_EQ(record::cli_help(ExternalIpKind::Reserved),
            "Allocated by the tenant; survives its consumer");
}

}  // namespace
}  // namespace corvel::store
