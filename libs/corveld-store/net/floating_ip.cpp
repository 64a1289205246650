/*
 * Describes the floating IP records field by field, with their documentation, and decides which
 * source a new address is to come from. A request carries three optional selectors, and
 * `floating_ip_source` turns them into a single variant, so code that takes the result need not
 * handle none or several. It allocates nothing and looks nothing up.
 */
#include "corveld-store/net/floating_ip.hpp"

#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {

// No member is optional, so an attachment is there as a whole or not at all: clearing
// `attached_to` drops the instance, the NIC and the time together.
CORVEL_RECORD(FloatingIpAttachment,
              doc("Where a floating IP is bound: a NIC of an instance, since when."),
              FIELD(instance_id), FIELD(nic_id), FIELD(attached_at));

CORVEL_RECORD(
    FloatingIp,
    doc("A tenant-managed external address from a fleet-wide pool, attachable to any NIC of the "
        "same project. It belongs to the project, not to an instance: deleting the instance that "
        "holds it only clears `attached_to`, and never releases it. One record is one address, "
        "IPv4 or IPv6 alike, its family that of the address; an attach replaces the current "
        "attachment in one step."),
    FIELD(id), FIELD(tenant_id), FIELD(project_id), FIELD(name), FIELD(description),
    FIELD(address).doc("The external address, allocated at creation and never changed."),
    FIELD(attached_to)
        .defaulted()
        .doc("The NIC the address is bound to; null while it floats, allocated to the project but "
             "bound to no NIC."),
    FIELD(network_id)
        .defaulted()
        .doc("The external subnet the address came from, for one allocated by network or pool; "
             "null for one allocated by family."),
    FIELD(external_nic_tag)
        .defaulted()
        .doc("The NIC tag that carries the address's traffic, copied at creation from its "
             "subnet's and never set by a client."),
    FIELD(hosted_cn).defaulted().doc(
        "The compute node that hosts the address's one-to-one NAT while it is attached."),
    FIELD(created_at), FIELD(updated_at));

// The struct can hold any mix of selectors, so the rule of exactly one is enforced by
// `floating_ip_source`, not by the record's type.
CORVEL_RECORD(
    NewFloatingIp,
    doc("A request for a floating IP, naming exactly one source: `network_id`, the lowest free "
        "address of an external subnet (preferred); `pool_id`, the first free address along a "
        "network pool's ordered networks; or `family`, that family's address from the configured "
        "\"network.floating_ip_pool\". A request with none or several is refused; clients may "
        "keep selecting by `family` alone."),
    FIELD(name), FIELD(description).defaulted(),
    FIELD(family).defaulted().doc("Allocate this family from the configured floating-IP pool."),
    FIELD(network_id).defaulted().doc("Allocate the lowest free address of this external subnet."),
    FIELD(pool_id).defaulted().doc("Allocate the first free address along this network pool."));

Result<FloatingIpSource> floating_ip_source(const NewFloatingIp& request) {
  // Each `has_value()` adds 0 or 1, so a request with `family` and `pool_id` counts 2 and is
  // refused below, even if both would lead to the same address.
  const int selectors =
      request.family.has_value() + request.network_id.has_value() + request.pool_id.has_value();
  if (selectors == 0) {
    return conflict("floating ip request must set exactly one of family / network_id / pool_id");
  }
  if (selectors > 1)
    return conflict("floating ip family / network_id / pool_id are mutually exclusive");
  // Exactly one selector is set from here on, so the order of these tests gives none of them
  // precedence, and the last line can read `pool_id` without testing it.
  if (request.family) return FloatingIpSource{FloatingIpSource::Family{*request.family}};
  if (request.network_id) return FloatingIpSource{FloatingIpSource::Network{*request.network_id}};
  return FloatingIpSource{FloatingIpSource::Pool{*request.pool_id}};
}

}  // namespace corvel::store
