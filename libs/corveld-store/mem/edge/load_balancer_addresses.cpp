// A load balancer's direct address after its create began the binding: the binding confirmed,
// withdrawn and released; and the NIC through which the load balancer's zone carries it, made
// once from ids alone so that a repeat finds it.
#include "corveld-store/mem/edge/edge_family.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/mem/state/services.hpp"

namespace corvel::store::mem {
namespace {

// Moves a load balancer's external address through its binding steps and makes the NIC that
// carries it. The address change works on copies of the load balancer and the external IP, checks
// both, then writes both. The NIC call reads the rows the load balancer points to, builds the NIC
// from them and stores it unless it is already there. This helper translates the caller's step
// into the one the binding rule understands.
LbBindingStep binding_step(LoadBalancerAddressStep step) {
  switch (step) {
    case LoadBalancerAddressStep::Bind:
      return LbBindingStep::Bound;
    case LoadBalancerAddressStep::Withdraw:
      return LbBindingStep::Withdraw;
    case LoadBalancerAddressStep::Release:
      break;
  }
  return LbBindingStep::Free;
}

}  // namespace

Result<LoadBalancer> MemEdge::change_load_balancer_address(const Uuid& id,
                                                           const Uuid& external_ip_id,
                                                           uint64_t binding_generation,
                                                           LoadBalancerAddressStep step, Time now) {
  return frame_.change(writes("change_load_balancer_address"),
                       [&](Inner& inner) -> Result<LoadBalancer> {
                         ServicesArea& services = *inner.services;
                         // Both rows are copied out of their tables, so the binding rule can edit
                         // them freely and a refusal leaves the stored rows as they were.
                         LoadBalancer lb = *TRY(stored(services.load_balancers, id));
                         ExternalIp ip = *TRY(stored(services.external_ips, external_ip_id));
                         // An error leaves through `TRY`, while a plain false means the step had
                         // nothing to change. In that case no row is written and no event is
                         // added, so a repeated release cannot announce itself twice by this path.
                         if (!TRY(change_load_balancer_binding(ip, lb, binding_generation,
                                                               binding_step(step), now))) {
                           return lb;
                         }
                         // Both rows are checked before either is written. Otherwise a refusal of
                         // the load balancer could leave the external IP already changed.
                         TRY(services.external_ips.check_put(ip.id, ip));
                         TRY(services.load_balancers.check_put(id, lb));
                         // Only a release adds an event. It is built from the edited copy of the
                         // address, and only after both checks have passed.
                         if (step == LoadBalancerAddressStep::Release) {
                           services.external_ip_events.push_back(
                               ExternalIpEvent::for_row(ip, ExternalIpEventKind::Unbound{}));
                         }
                         TRY(services.external_ips.put(ip.id, ip));
                         TRY(services.load_balancers.put(id, lb));
                         return lb;
                       });
}

Result<Nic> MemEdge::ensure_load_balancer_external_nic(const Uuid& id, const Uuid& instance_id,
                                                       uint64_t binding_generation) {
  return frame_.change(
      writes("ensure_load_balancer_external_nic"), [&](Inner& inner) -> Result<Nic> {
        const ServicesArea& services = *inner.services;
        NetArea& net = *inner.net;
        const LoadBalancer* lb = TRY(stored(services.load_balancers, id));
        // Must come before the next line, which reads the optional id without testing it.
        if (!lb->external_ip_id) return not_found();
        const ExternalIp* ip = TRY(stored(services.external_ips, *lb->external_ip_id));
        const Instance* instance = TRY(stored(inner.compute->instances, instance_id));
        const Subnet* subnet = TRY(stored(net.subnets, ip->network_id));
        Nic nic = TRY(load_balancer_external_nic(*lb, *ip, *instance, *subnet, binding_generation));
        if (const Nic* existing = net.nics.find(nic.id)) {
          // An equal row is the repeat of an earlier call and is returned without a write. If the
          // id is taken but any compared part differs, the call is refused rather than overwriting
          // the row.
          if (*existing == nic) return *existing;
          return conflict("external NIC identity is already in use");
        }
        // Has to follow the lookup by id: on a repeat, the NIC's own MAC and address would be
        // found here and refused. The address is tested only when the NIC has one.
        if (net.nics.nic_macs.contains(nic.mac) ||
            (nic.primary_ipv4 && !net.nics.nics_by_ip.ids(IpAddr(*nic.primary_ipv4)).empty())) {
          return conflict("external NIC address or MAC is already in use");
        }
        TRY(net.nics.put(nic.id, nic));
        return nic;
      });
}

}  // namespace corvel::store::mem
