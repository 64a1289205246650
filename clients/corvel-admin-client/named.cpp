/*
 * Gives records of many types one way to be identified: id_of returns the id, and names_of the
 * texts that can stand for the record besides its id. Overload resolution picks the function by
 * record type, so generic code can handle any type that has both. A type added here needs a pair,
 * and its names may be an empty list if it has none to offer.
 */
#include "corvel-admin-client/named.hpp"

#include "corvel-admin-client/types/compute.hpp"
#include "corvel-admin-client/types/control.hpp"
#include "corvel-admin-client/types/core.hpp"
#include "corvel-admin-client/types/external-addressing.hpp"
#include "corvel-admin-client/types/hardware.hpp"
#include "corvel-admin-client/types/images.hpp"
#include "corvel-admin-client/types/storage-clusters.hpp"
#include "corvel-admin-client/types/tenancy.hpp"
#include "corvel-admin-client/types/vpc.hpp"

namespace corvel::admin {
namespace {

using client::Names;

/// The bare name may stand for several versions.
Names versioned(const auto& record) {
  return {fmt::format("{}@{}", record.name, record.version), record.name};
}

}  // namespace

// clang-format off
Uuid id_of(const ApiKeyView& key) { return key.id; }
Uuid id_of(const Silo& silo) { return silo.id; }
Uuid id_of(const Tenant& tenant) { return tenant.id; }
Uuid id_of(const Project& project) { return project.id; }
Uuid id_of(const Vpc& vpc) { return vpc.id; }
Uuid id_of(const Subnet& subnet) { return subnet.id; }
Uuid id_of(const RouteTable& table) { return table.id; }
Uuid id_of(const Route& route) { return route.id; }
Uuid id_of(const NatGateway& gateway) { return gateway.id; }
Uuid id_of(const Nic& nic) { return nic.id; }
Uuid id_of(const FirewallRuleView& rule) { return rule.id; }
Uuid id_of(const FloatingIp& ip) { return ip.id; }
// The id of a compute record of this type is the UUID of its server, as it is read from
// server_uuid and not from a member called id.
Uuid id_of(const CnView& cn) { return cn.server_uuid; }
Uuid id_of(const InfraZone& zone) { return zone.id; }
Uuid id_of(const Image& image) { return image.id; }
Uuid id_of(const StorageClusterView& cluster) { return cluster.id; }
Uuid id_of(const Instance& instance) { return instance.id; }
Uuid id_of(const DiskView& disk) { return disk.id; }
Uuid id_of(const Package& package) { return package.id; }
Uuid id_of(const SshKey& key) { return key.id; }
// Likewise taken from a member with another name, vesprix_uuid.
Uuid id_of(const LegacyVm& vm) { return vm.vesprix_uuid; }
Uuid id_of(const MigrationRecord& migration) { return migration.id; }
Uuid id_of(const OperationSummary& operation) { return operation.id; }
Uuid id_of(const ClusterIntentProposal& proposal) { return proposal.id; }

// An API key has no name of its own here, so its description serves as one.
Names names_of(const ApiKeyView& key) { return {key.description}; }
Names names_of(const Silo& silo) { return {silo.name}; }
Names names_of(const Tenant& tenant) { return {tenant.name}; }
Names names_of(const Project& project) { return {project.name}; }
Names names_of(const Vpc& vpc) { return {vpc.name}; }
Names names_of(const Subnet& subnet) { return {subnet.name}; }
Names names_of(const RouteTable& table) { return {table.name}; }
Names names_of(const Route& route) { return {route.name}; }
Names names_of(const NatGateway& gateway) { return {gateway.name}; }
// The MAC address works as a second name, next to the given one.
Names names_of(const Nic& nic) { return {nic.name, nic.mac}; }
Names names_of(const FirewallRuleView& rule) { return {rule.name}; }
// The address is turned into text, as names are compared and shown as strings.
Names names_of(const FloatingIp& ip) { return {ip.name, ip.address.to_string()}; }
Names names_of(const CnView& cn) { return {cn.hostname}; }
Names names_of(const InfraZone& zone) { return {zone.alias}; }
Names names_of(const Image& image) { return versioned(image); }
Names names_of(const StorageClusterView& cluster) { return {cluster.name}; }
Names names_of(const Instance& instance) { return {instance.name}; }
Names names_of(const DiskView& disk) { return {disk.name}; }
Names names_of(const Package& package) { return versioned(package); }
Names names_of(const SshKey& key) { return {key.name, key.fingerprint}; }
// The alias is optional. Without one the list is empty, rather than holding an empty name; both
// branches spell out Names because the conditional needs a common type.
Names names_of(const LegacyVm& vm) { return vm.alias ? Names{*vm.alias} : Names{}; }
// This type and the two below have no names, which leaves the id as the one way to refer to them.
Names names_of(const MigrationRecord&) { return {}; }
Names names_of(const OperationSummary&) { return {}; }
Names names_of(const ClusterIntentProposal&) { return {}; }
// clang-format on

}  // namespace corvel::admin
