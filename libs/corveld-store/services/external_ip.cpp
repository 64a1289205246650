/*
 * Maps the external IP types to their wire names and moves an address record through its states. A
 * binding runs from Held through Binding, Bound and Unbinding back to Held; a release leaves Held
 * for Releasing. The functions that make these moves edit the records passed to them only after
 * the last check has passed, so a refusal leaves them untouched. Those returning a bool give false
 * for a step already taken, which lets a caller retry. The generation stored in the binding ties
 * later steps, and the NIC built for the load balancer's zone, to one particular binding.
 */
#include "corveld-store/services/external_ip.hpp"

#include <algorithm>

#include "corvel-base/format.hpp"
#include "corvel-base/time.hpp"
#include "corvel-crypto/digest.hpp"
#include "corvel-record/table.hpp"
#include "corveld-store/base/validate.hpp"

namespace corvel::store {

CORVEL_ENUM(ExternalIpKind,
            MEMBER(Reserved, "reserved").doc("Allocated by the tenant; survives its consumer."),
            MEMBER(Auto, "auto")
                .doc("Allocated for a consumer created without an address; "
                     "released with it unless the delete keeps it."));

CORVEL_ENUM(ExternalIpState, MEMBER(Held, "held"), MEMBER(Binding, "binding"),
            MEMBER(Bound, "bound"), MEMBER(Unbinding, "unbinding"), MEMBER(Releasing, "releasing"));

CORVEL_ENUM(ExternalIpUse, doc("What an hour of holding the address is charged as."),
            MEMBER(Idle, "idle"), MEMBER(LoadBalancer, "load-balancer"),
            MEMBER(NatGateway, "nat-gateway"), MEMBER(Instance, "instance"));

CORVEL_RECORD(ExternalIpConsumer::LoadBalancer,
              expected_as("struct variant ExternalIpConsumer::LoadBalancer"), FIELD(id));
CORVEL_RECORD(ExternalIpConsumer::NatGateway,
              expected_as("struct variant ExternalIpConsumer::NatGateway"), FIELD(id));
CORVEL_RECORD(ExternalIpConsumer::Instance,
              expected_as("struct variant ExternalIpConsumer::Instance"), FIELD(id), FIELD(nic_id));
CORVEL_UNION(ExternalIpConsumer, internal("kind"), ALTERNATIVE(LoadBalancer, "load-balancer"),
             ALTERNATIVE(NatGateway, "nat-gateway"), ALTERNATIVE(Instance, "instance"));

CORVEL_RECORD(ExternalIpBinding, FIELD(consumer),
              FIELD(generation)
                  .doc("The record's `generation` when this binding was made. An agent realizing "
                       "an older binding is refused."),
              FIELD(since));

CORVEL_RECORD(
    ExternalIp, FIELD(id), FIELD(silo_id).doc("The silo the address is held in."), FIELD(tenant_id),
    FIELD(project_id), FIELD(name), FIELD(description), FIELD(kind), FIELD(state), FIELD(address),
    FIELD(network_id).doc("External network the address came from."), FIELD(external_nic_tag),
    FIELD(binding).defaulted(), FIELD(generation).doc("Bumped by every binding change."),
    FIELD(releasable_at).defaulted().doc("When a `releasing` address may return to the pool."),
    FIELD(created_at), FIELD(updated_at));

CORVEL_RECORD(NewExternalIp, FIELD(name), FIELD(description).defaulted());

CORVEL_RECORD(SiloExternalIpPolicy,
              doc("Per-silo external IP billing settings. An absent record is the default: "
                  "nothing charged."),
              FIELD(charge_idle_external_ips).defaulted(),
              FIELD(charge_load_balancer_ips).defaulted(),
              FIELD(charge_nat_gateway_ips).defaulted(), FIELD(charge_instance_ips).defaulted());

CORVEL_RECORD(ExternalIpUsage,
              FIELD(held).doc("Addresses the tenant holds, counting floating IPs and addresses "
                              "still in quarantine."),
              FIELD(limit).doc("The tenant's `external_ips` ceiling."), FIELD(limit_source));

CORVEL_RECORD(ExternalIpEventKind::Bound, expected_as("struct variant ExternalIpEventKind::Bound"),
              FIELD(consumer));
CORVEL_RECORD(ExternalIpEventKind::Converted,
              expected_as("struct variant ExternalIpEventKind::Converted"), FIELD(to));
CORVEL_RECORD(ExternalIpEventKind::PolicyChanged,
              expected_as("struct variant ExternalIpEventKind::PolicyChanged"), FIELD(policy));
CORVEL_UNION(ExternalIpEventKind, internal("type"), ALTERNATIVE(Allocated, "allocated"),
             ALTERNATIVE(Bound, "bound"), ALTERNATIVE(Unbound, "unbound"),
             ALTERNATIVE(Converted, "converted"), ALTERNATIVE(Releasing, "releasing"),
             ALTERNATIVE(Freed, "freed"),
             ALTERNATIVE(PolicyChanged, "policy-changed")
                 .doc("The silo's policy changed. Rating uses the policy in force during each "
                      "hour, so the change itself is evidence."));

CORVEL_RECORD(ExternalIpEvent,
              doc("One immutable usage event. Written in the transaction that made the change, so "
                  "the log and the records never disagree."),
              FIELD(at), FIELD(silo_id), FIELD(tenant_id).defaulted(),
              FIELD(external_ip_id).defaulted(), FIELD(address).defaulted(),
              FIELD(kind).defaulted(),
              FIELD(address_use).defaulted().doc("The use from this event on."), FIELD(event));

CORVEL_RECORD(ExternalIpEventEntry,
              doc("An event with its position in the log. `cursor` sorts in commit order and "
                  "resumes a read."),
              FIELD(cursor), FIELD(event));

std::vector<ExternalIpKind> offered_external_ip_kinds() {
  return record::members_of<ExternalIpKind>();
}

// Derived from the binding alone, not from the state: an address counts as its consumer's from the
// start of Binding until Free clears the binding, so Unbinding is still charged as that use.
ExternalIpUse ExternalIp::address_use() const {
  if (!binding) return ExternalIpUse::Idle;
  return binding->consumer.match(
      [](const ExternalIpConsumer::LoadBalancer&) { return ExternalIpUse::LoadBalancer; },
      [](const ExternalIpConsumer::NatGateway&) { return ExternalIpUse::NatGateway; },
      [](const ExternalIpConsumer::Instance&) { return ExternalIpUse::Instance; });
}

// Call this after the row has been changed, because the time is the row's `updated_at` and the use
// is read from its present binding. After a Free step, for example, the event carries Idle.
ExternalIpEvent ExternalIpEvent::for_row(const ExternalIp& ip, ExternalIpEventKind event) {
  return {.at = ip.updated_at,
          .silo_id = ip.silo_id,
          .tenant_id = ip.tenant_id,
          .external_ip_id = ip.id,
          .address = ip.address,
          .kind = ip.kind,
          .address_use = ip.address_use(),
          .event = std::move(event)};
}

Result<> NewExternalIp::validate() const {
  if (auto checked = check_basics("external_ip", name, 63, false); !checked) {
    return as_store_error(checked.error());
  }
  return {};
}

namespace {

StoreError conflict_of(std::string text) {
  return StoreError{StoreError::Conflict{std::move(text)}};
}

Error not_found() {
  return Error::of(StoreError{StoreError::NotFound{}});
}

// Tenant and project must both match. The two functions that change a binding answer a mismatch
// with not found, exactly as for an address that doesn't exist.
bool same_owner(const ExternalIp& ip, const LoadBalancer& lb) {
  return ip.tenant_id == lb.tenant_id && ip.project_id == lb.project_id;
}

/// The load balancer named in the binding, at the generation the caller acted on.
bool binding_is(const ExternalIp& ip, const LoadBalancer& lb, uint64_t binding_generation) {
  // `ip.binding` must be set, since it is dereferenced here; both callers test it first. The two
  // records must name each other, and a consumer of another kind yields a null pointer and so no
  // match. The generation compared is the one stored in the binding, which later steps leave
  // alone: an address bound at 5 may itself have reached 7, and the caller still passes 5.
  const auto* consumer = ip.binding->consumer.get_if<ExternalIpConsumer::LoadBalancer>();
  return lb.external_ip_id == ip.id && consumer && consumer->id == lb.id &&
         ip.binding->generation == binding_generation;
}

}  // namespace

StoreError name_taken(std::string_view name) {
  return conflict_of(
      fmt::format("An external IP named \"{}\" already exists in this project.", name));
}

StoreError already_freed(const Uuid& id) {
  return conflict_of(fmt::format("external IP {} was already released", id.to_string()));
}

StoreError id_reused(const Uuid& id) {
  return conflict_of(fmt::format("external IP id {} is already in use", id.to_string()));
}

Result<bool> begin_release(ExternalIp& ip, Time now) {
  switch (ip.state) {
    case ExternalIpState::Binding:
    case ExternalIpState::Bound:
    case ExternalIpState::Unbinding:
      return conflict("External IP {} is in use. Remove it from its load balancer first.", ip.name);
    case ExternalIpState::Releasing:
      // A repeated release returns before `releasable_at` is written, so asking again doesn't
      // prolong the quarantine.
      return false;
    case ExternalIpState::Held:
      break;
  }
  ip.state = ExternalIpState::Releasing;
  // The quarantine is 1800 seconds: an address released at 12:00 may return to the pool from
  // 12:30. The generation stays as it is because no binding changes.
  ip.releasable_at = deadline_after(now, RELEASE_QUARANTINE.count());
  ip.updated_at = now;
  return true;
}

Result<> begin_load_balancer_binding(ExternalIp& ip, const LoadBalancer& lb, Time now) {
  if (!same_owner(ip, lb)) return not_found();
  // The load balancer must already name this address when the call is made; it is const here, so
  // only the address side of the link is written. A floating IP on the same load balancer rules
  // out a direct address.
  if (lb.external_ip_id != ip.id || lb.floating_ip_id || lb.exposure != LbExposure::Public ||
      ip.kind != ExternalIpKind::Reserved || ip.address.is_v6()) {
    return conflict("The load balancer requires a reserved IPv4 allocation from its project.");
  }
  if (ip.state != ExternalIpState::Held || ip.binding) {
    return conflict("The external IP is already in use or being released.");
  }
  // Tested before the increment, because an unsigned wrap to 0 would break the generation
  // comparison that recognizes a repeated Free.
  if (ip.generation == UINT64_MAX) return conflict("External IP generation exhausted.");
  // Incremented first so that the binding stores the new number: an address at generation 4 goes
  // to 5, and 5 is what later steps must present.
  ++ip.generation;
  ip.state = ExternalIpState::Binding;
  ip.binding = ExternalIpBinding{.consumer = ExternalIpConsumer::LoadBalancer{lb.id},
                                 .generation = ip.generation,
                                 .since = now};
  ip.updated_at = now;
  return {};
}

Result<bool> change_load_balancer_binding(ExternalIp& ip, LoadBalancer& lb,
                                          uint64_t binding_generation, LbBindingStep step,
                                          Time now) {
  using S = ExternalIpState;
  if (!same_owner(ip, lb)) return not_found();
  const bool lb_deleting = lb.state == LoadBalancerState::Deleting;
  // An empty incarnation list counts only once the load balancer is being deleted, so one that
  // merely has no zones yet doesn't pass for torn down.
  const bool zones_gone = lb_deleting && lb.incarnations.empty();
  // A finished Free has cleared both links, so a retry can no longer match `binding_is` and has to
  // be recognized before the binding checks below.
  if (step == LbBindingStep::Free && !lb.external_ip_id && ip.state == S::Held && !ip.binding) {
    // Each step taken adds one to the address's generation. Bound at 5, confirmed at 6, withdrawn
    // at 7 and freed at 8, a retry with 5 finds 8 > 5 and reports the step as already taken. An
    // address whose generation hasn't passed the caller's number is refused.
    if (ip.generation > binding_generation && zones_gone) return false;
    return conflict("The external IP has no active binding.");
  }
  if (!ip.binding) return conflict("The external IP has no active binding.");
  if (!binding_is(ip, lb, binding_generation)) {
    return conflict("The external IP binding has changed.");
  }
  // The new state is kept aside until the generation checks after the switch have passed.
  S next = ip.state;
  switch (step) {
    case LbBindingStep::Bound:
      // Comes before the repeat test, so even an address already Bound refuses this step once
      // deletion has begun.
      if (lb_deleting) return conflict("The load balancer is being deleted.");
      if (ip.state == S::Bound) return false;
      if (ip.state != S::Binding) return conflict("The external IP is not being bound.");
      next = S::Bound;
      break;
    case LbBindingStep::Withdraw:
      if (!lb_deleting) return conflict("Delete the load balancer before withdrawing its address.");
      if (ip.state == S::Unbinding) return false;
      // Binding is accepted as well as Bound, so a load balancer deleted before its address was
      // confirmed can still give it up.
      if (ip.state != S::Binding && ip.state != S::Bound) {
        return conflict("The external IP is not attached.");
      }
      next = S::Unbinding;
      break;
    case LbBindingStep::Free:
      // Both conditions matter: the address must have been withdrawn and no incarnation may
      // remain, or it could be bound elsewhere while a zone of the old load balancer is still
      // listed.
      if (ip.state != S::Unbinding || !zones_gone) {
        return conflict(
            "Withdraw the external port and delete its zones before freeing the address.");
      }
      next = S::Held;
      break;
  }
  // Both counters are tested before either record is written, so the address and the load balancer
  // advance together or not at all.
  if (ip.generation == UINT64_MAX) return conflict("External IP generation exhausted.");
  if (lb.generation == UINT64_MAX) return conflict("Load balancer generation exhausted.");
  ip.state = next;
  ++ip.generation;
  ip.updated_at = now;
  ++lb.generation;
  lb.updated_at = now;
  // Both ends of the link go together. `begin_load_balancer_binding` needs Held without a binding,
  // so a leftover binding would block the address's next use.
  if (step == LbBindingStep::Free) {
    ip.binding.reset();
    lb.external_ip_id.reset();
  }
  return true;
}

Result<Nic> load_balancer_external_nic(const LoadBalancer& lb, const ExternalIp& ip,
                                       const Instance& instance, const Subnet& subnet,
                                       uint64_t binding_generation) {
  // Must come first, because `binding_is` and the NIC's creation time dereference the binding.
  if (!ip.binding) return conflict("external IP is not bound to a consumer");
  const auto zone = std::ranges::find(lb.incarnations, instance.id, &LbIncarnation::instance_id);
  // The instance must have a host, be listed among the load balancer's incarnations and sit on the
  // host recorded there. The end test precedes the use of `zone`, which is otherwise not
  // dereferenceable.
  const bool placed = instance.host_cn_uuid && zone != lb.incarnations.end() &&
                      zone->host_cn_uuid == instance.host_cn_uuid;
  // Binding is allowed beside Bound so that the NIC can be built before the address is confirmed;
  // Unbinding is refused. The subnet must be the very one the address came from, still serve
  // external IPs and carry the same NIC tag.
  const bool holds =
      !lb.floating_ip_id && binding_is(ip, lb, binding_generation) &&
      lb.state != LoadBalancerState::Deleting && lb.exposure == LbExposure::Public &&
      same_owner(ip, lb) && instance.tenant_id == lb.tenant_id &&
      instance.project_id == lb.project_id && instance.primary_subnet_id == lb.subnet_id &&
      instance.provenance == InstanceProvenance::PlatformLoadBalancer &&
      (ip.state == ExternalIpState::Binding || ip.state == ExternalIpState::Bound) && placed &&
      subnet.id == ip.network_id && subnet.kind == NetworkKind::External &&
      subnet.purposes.contains(AddressPurpose::ExternalIp) && subnet.nic_tag == ip.external_nic_tag;
  if (!holds) return conflict("load balancer external binding or placement changed");
  const auto ipv4 = ip.address.v4();
  if (!ipv4) return conflict("direct load balancers require an IPv4 allocation");
  // A version 5 UUID is a hash of its inputs, so the same address id gives the same MAC on every
  // call, whichever instance or host holds it.
  const auto mac_source = crypto::uuid_v5(ip.id, "direct-external-mac").bytes;
  // Repeated calls for one binding and instance build the same NIC: its id comes from the load
  // balancer's id and its creation time from the binding. The MAC's first octet, 02, marks a
  // locally administered unicast address, and the first five hash bytes follow, so 0a 1b 2c 3d 4e
  // gives 02:0a:1b:2c:3d:4e.
  return Nic{.id = external_nic_id(lb.id),
             .tenant_id = lb.tenant_id,
             .project_id = lb.project_id,
             .instance_id = instance.id,
             .vpc_id = lb.vpc_id,
             .subnet_id = subnet.id,
             .name = "external",
             .mac = fmt::format("02:{:02x}:{:02x}:{:02x}:{:02x}:{:02x}", mac_source[0],
                                mac_source[1], mac_source[2], mac_source[3], mac_source[4]),
             .primary_ipv4 = ipv4,
             .created_at = ip.binding->since};
}

}  // namespace corvel::store
