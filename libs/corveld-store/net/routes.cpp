/*
 * Describes the routing records of a VPC to the record library, and holds three small helpers on a
 * route's destination and target. The helpers keep no state and touch no storage: they judge only
 * the values handed to them, so the caller loads the VPC first. The uniqueness of a destination
 * within its table is stated in the docs here, not tested by these helpers.
 */
#include "corveld-store/net/routes.hpp"

#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/net/vpc.hpp"

namespace corvel::store {

// NatGateway and FloatingIp are the alternatives that carry data, so each needs a field list of
// its own; the other three are empty structs, told apart by their tag alone.
CORVEL_RECORD(RouteTarget::NatGateway, FIELD(nat_gateway_id));
CORVEL_RECORD(RouteTarget::FloatingIp, FIELD(floating_ip_id));

CORVEL_UNION(RouteTarget,
             doc("Where a route sends its traffic. Tagged by `kind`, so that later kinds can be "
                 "added without changing the shape of these."),
             internal("kind"),
             ALTERNATIVE(Blackhole, "blackhole").doc("Drop the traffic without an ICMP response."),
             ALTERNATIVE(Reject, "reject").doc("Drop the traffic with an ICMP unreachable."),
             ALTERNATIVE(VirtualGateway, "virtual_gateway")
                 .doc("Send the traffic to the VPC's virtual gateway."),
             ALTERNATIVE(NatGateway, "nat_gateway")
                 .doc("Send the traffic to a NAT gateway in the same VPC."),
             ALTERNATIVE(FloatingIp, "floating_ip")
                 .doc("Send the traffic to a floating IP. Only routes that the system installs "
                      "itself take this target."));

CORVEL_RECORD(RouteTable,
              doc("A named set of routes inside a VPC. Every VPC has one main table created with "
                  "it; further tables may be created and associated with its subnets."),
              FIELD(id), FIELD(tenant_id), FIELD(project_id), FIELD(vpc_id), FIELD(name),
              FIELD(description),
              FIELD(is_main).doc("True only for the table created with the VPC, which goes only "
                                 "with its VPC."),
              FIELD(created_at));

// The description is optional here but a plain string in RouteTable, so whoever builds the table
// from this request must settle the text for a missing one.
CORVEL_RECORD(NewRouteTable,
              doc("A request for a further route table in a VPC, which its path names."),
              FIELD(name), FIELD(description).defaulted());

CORVEL_RECORD(Route, doc("One route row inside a route table."), FIELD(id), FIELD(tenant_id),
              FIELD(project_id), FIELD(vpc_id), FIELD(route_table_id), FIELD(name),
              FIELD(description),
              FIELD(destination)
                  .doc("The destination CIDR, unique within the table and of a family the VPC "
                       "has."),
              FIELD(target), FIELD(created_at));

CORVEL_RECORD(NewRoute, doc("A request for a route inside a route table."), FIELD(name),
              FIELD(description).defaulted(),
              FIELD(destination)
                  .doc("The destination CIDR, unique within the table and of a family the VPC "
                       "has."),
              FIELD(target));

Cidr canonical_destination(const Cidr& destination) {
  return Cidr{destination.network(), destination.prefix};
}

std::optional<Uuid> nat_gateway_target(const RouteTarget& target) {
  // A FloatingIp target also carries a uuid but yields none here, so its id cannot be mistaken for
  // a gateway's.
  if (const auto* gateway = target.get_if<RouteTarget::NatGateway>())
    return gateway->nat_gateway_id;
  return std::nullopt;
}

Result<> check_route_family(const Vpc& vpc, const Cidr& destination) {
  if (destination.address.is_v6() ? !vpc.ipv6_block : !vpc.ipv4_block) {
    return conflict("route destination {} uses an address family not present on vpc {}",
                    destination.to_string(), vpc.id.to_string());
  }
  return {};
}

}  // namespace corvel::store
