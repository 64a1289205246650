// Load balancers made under the caller's id, with the binding of a direct address begun; changed
// one fenced change at a time, raising the direct NIC's port when its policy moved; deleted once
// they hold nothing; and listed by project, VPC or all.
#include <limits>

#include "corveld-store/mem/core/page.hpp"
#include "corveld-store/mem/edge/edge_family.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/routines/charge_usage.hpp"
#include "corveld-store/mem/routines/check_limits.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/mem/state/services.hpp"

namespace corvel::store::mem {
namespace {

// Keeps load balancer records in the services area, with each call running inside one
// frame_.change or frame_.look. Creation settles the request, the subnet, the table's own check,
// the usage limits and the address binding before it stores anything; it then stores the balancer,
// the address row and its event, and charges usage. Updates work on a copy and may also raise a
// port generation in the net area, in the map that get_port_generation reads. Deletion needs a
// balancer already in the Deleting state and emptied of address and zones, and it gives back the
// usage that creation charged.
constexpr UsageDelta ONE_LOAD_BALANCER{.load_balancers = 1};
// Charged on deletion to cancel ONE_LOAD_BALANCER: a create and a delete in the same project sum
// to +1 - 1 = 0.
constexpr UsageDelta NO_LOAD_BALANCER{.load_balancers = -1};

Error load_balancer_refused(const Uuid& id, LoadBalancerRefusal refusal) {
  return Error::of(StoreError{StoreError::LoadBalancer{id, refusal}});
}

// The VPC is taken from the subnet and not from the request, so a balancer can't name a VPC that
// its subnet isn't in. Revision and both generations start at 1, and a missing description is
// stored as an empty string.
LoadBalancer new_record(const Uuid& id, const Uuid& tenant_id, const Uuid& project_id,
                        const Subnet& subnet, const NewLoadBalancer& request, Time now) {
  return {.id = id,
          .tenant_id = tenant_id,
          .project_id = project_id,
          .vpc_id = subnet.vpc_id,
          .subnet_id = request.subnet_id,
          .name = request.name,
          .description = request.description.value_or(""),
          .exposure = request.exposure,
          .replicas = 1,
          .placement = request.placement,
          .spec = request.spec,
          .revision = 1,
          .generation = 1,
          .spec_generation = 1,
          .state = LoadBalancerState::Provisioning,
          .external_ip_id = request.address,
          .created_at = now,
          .updated_at = now};
}

}  // namespace

// The caller picks the id, which makes the call repeatable: a second call with the same id is
// compared with the stored record instead of making another balancer.
Result<LoadBalancer> MemEdge::create_load_balancer_with_id(const Uuid& id, const Uuid& tenant_id,
                                                           const Uuid& project_id,
                                                           NewLoadBalancer request, Time now) {
  return frame_.change(
      writes("create_load_balancer_with_id"), [&] { return request.validate(); },
      [&](Inner& inner) -> Result<LoadBalancer> {
        ServicesArea& services = *inner.services;
        auto& balancers = services.load_balancers;
        // This comes before the subnet and limit checks, so a matching retry still gets its record
        // back when the project has since reached its limit, and it neither charges usage nor
        // begins a binding twice.
        if (const LoadBalancer* existing = balancers.find(id)) {
          TRY(check_create_retry(*existing, tenant_id, project_id, request));
          return *existing;
        }
        const Subnet* subnet = inner.net->subnets.find(request.subnet_id);
        // A subnet of another tenant or project gets the same answer as one that doesn't exist, so
        // the caller learns nothing about it.
        if (!subnet || subnet->tenant_id != tenant_id || subnet->project_id != project_id) {
          return not_found();
        }
        const LoadBalancer lb = new_record(id, tenant_id, project_id, *subnet, request, now);
        // Asks the table whether it would take the record before the address is touched, so a
        // refusal here leaves the address unbound.
        TRY(balancers.check_put(id, lb));
        TRY(check_limits(inner, tenant_id, project_id, ONE_LOAD_BALANCER));
        std::optional<ExternalIp> bound;
        if (request.address) {
          // This is a copy of the stored address. The binding is begun on the copy, and the stored
          // row stays as it was until the put below, once the balancer itself is in the table.
          bound = *TRY(stored(services.external_ips, *request.address));
          TRY(begin_load_balancer_binding(*bound, lb, now));
        }
        TRY(balancers.put(id, lb));
        if (bound) {
          services.external_ip_events.push_back(ExternalIpEvent::for_row(
              *bound, ExternalIpEventKind::Bound{ExternalIpConsumer::LoadBalancer{id}}));
          TRY(services.external_ips.put(bound->id, *bound));
        }
        charge_usage(inner, tenant_id, project_id, ONE_LOAD_BALANCER, now);
        return lb;
      });
}

// The change is applied to a copy under the caller's expected generation, and the copy replaces
// the stored record at the end. Keeping the old value in before is what lets the two be compared
// for a moved direct policy.
Result<LoadBalancer> MemEdge::update_load_balancer(const Uuid& id, uint64_t expected_generation,
                                                   LoadBalancerChange change, Time now) {
  return frame_.change(
      writes("update_load_balancer"),
      [&]() -> Result<> {
        const auto* update = change.get_if<LoadBalancerChange::UpdateSpec>();
        return update ? update->spec.validate() : Result<>{};
      },
      [&](Inner& inner) -> Result<LoadBalancer> {
        auto& balancers = inner.services->load_balancers;
        const LoadBalancer before = *TRY(stored(balancers, id));
        LoadBalancer after = before;
        TRY(apply_load_balancer_change(after, expected_generation, change, now));
        if (direct_policy_changed(before, after)) {
          auto& generations = inner.net->port_generations;
          const Uuid port = external_nic_id(id);
          const auto found = generations.find(port);
          // A port with no entry counts as 1, as it does in get_port_generation. The first raise
          // therefore stores 2, and a port at 7 goes to 8. At the maximum the update is refused,
          // because adding 1 would wrap the unsigned number to 0.
          const uint64_t current = found == generations.end() ? 1 : found->second;
          if (current == std::numeric_limits<uint64_t>::max()) {
            return conflict("port generation exhausted");
          }
          generations[port] = current + 1;
        }
        TRY(balancers.put(id, after));
        return after;
      });
}

Result<> MemEdge::delete_load_balancer(const Uuid& id) {
  return frame_.change(writes("delete_load_balancer"), [&](Inner& inner) -> Result<> {
    auto& balancers = inner.services->load_balancers;
    // The record is copied because its tenant and project are still needed for the usage charge
    // after erase has removed the stored one.
    const LoadBalancer lb = *TRY(stored(balancers, id));
    if (lb.state != LoadBalancerState::Deleting) {
      return load_balancer_refused(
          id, LoadBalancerRefusal{LoadBalancerRefusal::UnexpectedState{lb.state}});
    }
    if (lb.external_ip_id || !lb.incarnations.empty()) {
      return conflict("Release the load balancer's address and zones before deleting its record.");
    }
    balancers.erase(id);
    charge_usage(inner, lb.tenant_id, lb.project_id, NO_LOAD_BALANCER, frame_.now());
    return {};
  });
}

// Project and VPC listings walk the id set that the matching index holds for scope.id, and look up
// each record through the lambda. The full listing pages over the table itself and doesn't use
// scope.id. All three pass MAX_PAGE along with the caller's limit.
Result<Page<LoadBalancer>> MemEdge::list_load_balancers_page(LbListScope scope,
                                                             std::optional<Uuid> after,
                                                             uint64_t limit) {
  return frame_.look(
      reads("list_load_balancers_page"), [&](const Inner& inner) -> Result<Page<LoadBalancer>> {
        const auto& balancers = inner.services->load_balancers;
        const auto record = [&](const Uuid& lb) { return balancers.find(lb); };
        switch (scope.kind) {
          case LbListScope::Kind::ByProject:
            return index_page<LoadBalancer>(balancers.load_balancers_by_project.ids(scope.id),
                                            after, limit, MAX_PAGE, record);
          case LbListScope::Kind::ByVpc:
            return index_page<LoadBalancer>(balancers.load_balancers_by_vpc.ids(scope.id), after,
                                            limit, MAX_PAGE, record);
          case LbListScope::Kind::All:
            break;
        }
        return index_page<LoadBalancer>(balancers, after, limit, MAX_PAGE);
      });
}

Result<LoadBalancer> MemEdge::get_load_balancer(const Uuid& id) {
  return frame_.look(reads("get_load_balancer"), [&](const Inner& inner) -> Result<LoadBalancer> {
    return *TRY(stored(inner.services->load_balancers, id));
  });
}

}  // namespace corvel::store::mem
