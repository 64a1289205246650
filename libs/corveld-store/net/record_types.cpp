/*
 * Lists the record types of the networking part in one table, each under the name it is known by.
 * Most entries need only the type and its name; `NatGateway` and `EdgeCluster` also bring a
 * function that builds a filled-in sample. Both samples start from a stored record and pass
 * through its `into_view`, so they take the same path as a served object.
 */
#include "corveld-store/net/record_types.hpp"

#include "corveld-store/net/address_family.hpp"
#include "corveld-store/net/boot_networking.hpp"
#include "corveld-store/net/dhcp.hpp"
#include "corveld-store/net/dns_records.hpp"
#include "corveld-store/net/dns_zones.hpp"
#include "corveld-store/net/edge_cluster.hpp"
#include "corveld-store/net/firewall.hpp"
#include "corveld-store/net/floating_ip.hpp"
#include "corveld-store/net/nat_gateway.hpp"
#include "corveld-store/net/nic_tags.hpp"
#include "corveld-store/net/nics.hpp"
#include "corveld-store/net/routes.hpp"
#include "corveld-store/net/ssh_relay.hpp"
#include "corveld-store/net/subnet.hpp"
#include "corveld-store/net/vpc.hpp"

namespace corvel::store {

namespace {

// Samples where a default value would leave a form unshown.

Realization sample_row() {
  // Generation 7 equals the `desired_generation` of both samples below, so the row reports the
  // generation that is wanted, not an older one. The uuid and the time are new on each call, so
  // two samples are never a byte-for-byte match.
  return {.realizer = RealizerId::Cn{Uuid::random()},
          .generation = 7,
          .status = RealizationStatus::Applied,
          .last_reported_at = Time::now(),
          .message = "programmed"};
}

// Degraded is chosen along with a condition, as that state is the one that carries a reason while
// a zone exists. Members not named here keep their defaults: the claim stays empty, and the uuids
// are whatever `Uuid` starts with.
NatGateway sample_nat_gateway() {
  // `value()` relies on the literal being a valid IPv6 address. Designated initializers have to
  // follow the order in which the struct declares its members.
  NatGatewayRecord record{.name = "egress",
                          .inside_ipv6 = Ipv6Addr::parse("fd00::5").value(),
                          .state = NatGatewayState::Degraded,
                          .condition = "upstream down",
                          .desired_generation = 7,
                          .zone = NatGatewayZoneRef{.image_stamp = "20260101T000000Z"}};
  // `into_view` can be called only on an rvalue, hence the move; `record` is not used again.
  return std::move(record).into_view({sample_row()});
}

// The two NICs fill different members, a MAC on the north one and an address on the south one, so
// that both appear in one sample. The stopped instance likewise gives `last_error` something to
// show.
EdgeCluster sample_edge_cluster() {
  EdgeClusterRecord record{
      .name = "nat-egress",
      .bound_resources = {EdgeClusterResource::NatGateway{Uuid::random()}},
      .instances = {{.north_nic = {.nic_tag = "external", .mac = "02:00:00:00:00:01"},
                     .south_nic = {.nic_tag = "admin", .ip = IpAddr::parse("10.0.0.9").value()},
                     .state = EdgeClusterInstanceState::Stopped,
                     .last_error = "exited"}},
      .desired_generation = 7};
  return std::move(record).into_view({sample_row()});
}

}  // namespace

// The table is static, so the returned span stays valid after the call; a span over a plain local
// array would dangle. The sample functions are handed over as template arguments and are not run
// while the constant table is built, which they could not be, since they draw random uuids and
// read the clock. Each name is a string typed by hand next to its type, so renaming a type means
// changing both. A type that is left out causes no compile error here; it is merely missing from
// the span.
std::span<const RecordType> net_record_types() {
  // clang-format off
  static constexpr RecordType types[] = {
      listed<CnNicTag>("CnNicTag"),
      listed<DeclaredExtraAggr>("DeclaredExtraAggr"),
      listed<DeclaredExtraNic>("DeclaredExtraNic"),
      listed<CnAggregation>("CnAggregation"),
      listed<NetworkingSpec>("NetworkingSpec"),
      listed<CnBootNetwork>("CnBootNetwork"),
      listed<NetworkKind>("NetworkKind"),
      listed<AddressPurpose>("AddressPurpose"),
      listed<AddressFamily>("AddressFamily"),
      listed<SubnetDeletionState>("SubnetDeletionState"),
      listed<SubnetDeletion>("SubnetDeletion"),
      listed<SubnetDeleteClaim>("SubnetDeleteClaim"),
      listed<Subnet>("Subnet"),
      listed<NewSubnet>("NewSubnet"),
      listed<NewExternalSubnet>("NewExternalSubnet"),
      listed<NicTag>("NicTag"),
      listed<NewNicTag>("NewNicTag"),
      listed<NicTagProvision>("NicTagProvision"),
      listed<CnNicTagInventory>("CnNicTagInventory"),
      listed<NetworkPool>("NetworkPool"),
      listed<NewNetworkPool>("NewNetworkPool"),
      listed<RouteTarget>("RouteTarget"),
      listed<RouteTable>("RouteTable"),
      listed<NewRouteTable>("NewRouteTable"),
      listed<Route>("Route"),
      listed<NewRoute>("NewRoute"),
      listed<DhcpOptionRaw>("DhcpOptionRaw"),
      listed<DhcpPool>("DhcpPool"),
      listed<NewDhcpPool>("NewDhcpPool"),
      listed<DhcpReservation>("DhcpReservation"),
      listed<NewDhcpReservation>("NewDhcpReservation"),
      listed<DhcpLease>("DhcpLease"),
      listed<FloatingIpAttachment>("FloatingIpAttachment"),
      listed<FloatingIp>("FloatingIp"),
      listed<NewFloatingIp>("NewFloatingIp"),
      listed<Nic>("Nic"),
      listed<NewInstanceNic>("NewInstanceNic"),
      listed<LegacyNic>("LegacyNic"),
      listed<VmNicReport>("VmNicReport"),
      listed<DnsView>("DnsView"),
      listed<DnsVisibility>("DnsVisibility"),
      listed<DnsRecordData>("DnsRecordData"),
      listed<DnsRecordSource>("DnsRecordSource"),
      listed<NewDnsRecord>("NewDnsRecord"),
      listed<DnsRecord>("DnsRecord"),
      listed<DnsNameserver>("DnsNameserver"),
      listed<DnsZoneAcme>("DnsZoneAcme"),
      listed<DnsZoneConfig>("DnsZoneConfig"),
      listed<DnsZone>("DnsZone"),
      listed<DnsZoneSnapshot>("DnsZoneSnapshot"),
      listed<Vpc>("Vpc"),
      listed<NewVpc>("NewVpc"),
      listed<VpcUpdate>("VpcUpdate"),
      listed<SubnetUpdate>("SubnetUpdate"),
      listed<SshRelayState>("SshRelayState"),
      listed<SshRelay>("SshRelay"),
      listed<FirewallTarget>("FirewallTarget"),
      listed<FirewallDirection>("FirewallDirection"),
      listed<FirewallAction>("FirewallAction"),
      listed<FirewallProtocol>("FirewallProtocol"),
      listed<FirewallPortRange>("FirewallPortRange"),
      listed<FirewallIcmpFilter>("FirewallIcmpFilter"),
      listed<FirewallRule>("FirewallRule"),
      listed<NewFirewallRule>("NewFirewallRule"),
      listed<FirewallRuleUpdate>("FirewallRuleUpdate"),
      listed<NatGatewayState>("NatGatewayState"),
      listed<NatGatewayZoneRef>("NatGatewayZoneRef"),
      listed<NatGatewayClaim>("NatGatewayClaim"),
      listed<NatGateway, sample_nat_gateway>("NatGateway"),
      listed<NatGatewayRecord>("NatGatewayRecord"),
      listed<NewNatGateway>("NewNatGateway"),
      listed<StaleNatGateway>("StaleNatGateway"),
      listed<EdgeClusterKind>("EdgeClusterKind"),
      listed<EdgeClusterResource>("EdgeClusterResource"),
      listed<EdgeNicCoord>("EdgeNicCoord"),
      listed<EdgeClusterInstanceState>("EdgeClusterInstanceState"),
      listed<EdgeClusterInstance>("EdgeClusterInstance"),
      listed<EdgeCluster, sample_edge_cluster>("EdgeCluster"),
      listed<EdgeClusterRecord>("EdgeClusterRecord"),
      listed<NewEdgeCluster>("NewEdgeCluster"),
  };
  // clang-format on
  return types;
}

}  // namespace corvel::store
