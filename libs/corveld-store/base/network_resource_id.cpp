/*
 * Gives a network resource one identity made of a kind and a uuid, and tells the record layer how
 * to write it. The alternatives have the same shape and differ only in type, so the kind must
 * travel with the id. The accessors read through whichever alternative is held, and the ordering
 * lets identities serve as sorted keys.
 */
#include "corveld-store/base/network_resource_id.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

// Each kind is a type of its own although all hold just an id, so the id of a subnet cannot be
// passed as that of a VPC by accident.
CORVEL_RECORD(NetworkResourceId::Vpc, FIELD(id));
CORVEL_RECORD(NetworkResourceId::Subnet, FIELD(id));
CORVEL_RECORD(NetworkResourceId::RouteTable, FIELD(id));
CORVEL_RECORD(NetworkResourceId::Route, FIELD(id));
CORVEL_RECORD(NetworkResourceId::SecurityGroup, FIELD(id));
CORVEL_RECORD(NetworkResourceId::SecurityGroupRule, FIELD(id));
CORVEL_RECORD(NetworkResourceId::NicSecurityGroupAttachment, FIELD(id));
CORVEL_RECORD(NetworkResourceId::Nic, FIELD(id));
CORVEL_RECORD(NetworkResourceId::NatGateway, FIELD(id));
CORVEL_RECORD(NetworkResourceId::FloatingIp, FIELD(id));
CORVEL_RECORD(NetworkResourceId::EdgeCluster, FIELD(id));

// The internal tag puts the kind beside the id in one object, so no alternative may have a field
// called "kind" of its own.
CORVEL_UNION(
    NetworkResourceId,
    doc("The tagged identity of a network resource that may have realization rows. The "
        "realization endpoint dispatches each report into the matching resource record by kind "
        "and id. On the wire: `{\"kind\": \"nat_gateway\", \"id\": \"<uuid>\"}`."),
    internal("kind"),
    ALTERNATIVE(Vpc, "vpc")
        .doc("A VPC. Takes realization rows once the VPC record carries a "
             "desired generation."),
    ALTERNATIVE(Subnet, "subnet").doc("A subnet of a VPC. As for \"vpc\"."),
    ALTERNATIVE(RouteTable, "route_table").doc("A route table. Reserved for its realization."),
    ALTERNATIVE(Route, "route").doc("A route of a route table. Reserved for its realization."),
    ALTERNATIVE(SecurityGroup, "security_group")
        .doc("A security group. Reserved; no record type yet."),
    ALTERNATIVE(SecurityGroupRule, "security_group_rule")
        .doc("A rule of a security group. Reserved; no record type yet."),
    ALTERNATIVE(NicSecurityGroupAttachment, "nic_security_group_attachment")
        .doc("The attachment of a security group to a NIC. Reserved; no record type yet."),
    ALTERNATIVE(Nic, "nic")
        .doc("A single NIC (dataplane port). Each NIC owns its own realization row so a "
             "realizer's per-port generation is fenced against that NIC alone, never a VPC-wide "
             "high-water mark shared with sibling ports."),
    ALTERNATIVE(NatGateway, "nat_gateway")
        .doc("A NAT gateway. The first resource realized end to end: its record carries the "
             "desired generation, and its realization view is computed from its rows."),
    ALTERNATIVE(FloatingIp, "floating_ip")
        .doc("A floating IP. Takes realization rows once the floating IP record carries a "
             "desired generation and termination fields."),
    ALTERNATIVE(EdgeCluster, "edge_cluster")
        .doc("An `EdgeCluster` hosting system-owned edge dataplane work."));

// The tag comes from the table above, for example "nat_gateway", so the wire name is spelled in
// one place.
std::string_view NetworkResourceId::kind_tag() const {
  return record::tag_of(*this);
}

const Uuid& NetworkResourceId::id() const {
  // The explicit return type matters: a plain lambda would return a copy of the uuid, and the
  // reference handed out would dangle. The reference stays valid while this object lives and keeps
  // its alternative. A new alternative needs an id member for this to compile.
  return match([](const auto& resource) -> const Uuid& { return resource.id; });
}

std::strong_ordering NetworkResourceId::operator<=>(const NetworkResourceId& other) const {
  // Kind decides first and ids are compared only within one kind, so a VPC and a subnet with the
  // same uuid stay distinct and resources of one kind sort together. The rank is the position in
  // the variant, so reordering the alternatives changes the sort order.
  if (auto order = choice.index() <=> other.choice.index(); order != 0) return order;
  return id() <=> other.id();
}

}  // namespace corvel::store
