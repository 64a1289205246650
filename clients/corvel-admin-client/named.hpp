// The record types that an operator can name on the command line (`client::Named`): the id of each,
// and the texts that count as its names. The first name is the one in its `client::label`.
#pragma once

#include "corvel-client-core/named.hpp"

namespace corvel::admin {

// Forward declarations are enough here because every function below takes its record by reference.
// Code that builds a record or reads its members must also include the header that defines it, as
// the test of these names does with the compute and core types.
struct ApiKeyView;
struct ClusterIntentProposal;
struct CnView;
struct DiskView;
struct FirewallRuleView;
struct FloatingIp;
struct Image;
struct InfraZone;
struct Instance;
struct LegacyVm;
struct MigrationRecord;
struct NatGateway;
struct Nic;
struct OperationSummary;
struct Package;
struct Project;
struct Route;
struct RouteTable;
struct Silo;
struct SshKey;
struct StorageClusterView;
struct Subnet;
struct Tenant;
struct Vpc;

// These overloads sit in the same namespace as the records, so a template in another namespace can
// find them by argument-dependent lookup. A record type needs both an `id_of` and a `names_of`.
Uuid id_of(const ApiKeyView& key);
Uuid id_of(const Silo& silo);
Uuid id_of(const Tenant& tenant);
Uuid id_of(const Project& project);
Uuid id_of(const Vpc& vpc);
Uuid id_of(const Subnet& subnet);
Uuid id_of(const RouteTable& table);
Uuid id_of(const Route& route);
Uuid id_of(const NatGateway& gateway);
Uuid id_of(const Nic& nic);
Uuid id_of(const FirewallRuleView& rule);
Uuid id_of(const FloatingIp& ip);
Uuid id_of(const CnView& cn);
Uuid id_of(const InfraZone& zone);
Uuid id_of(const Image& image);
Uuid id_of(const StorageClusterView& cluster);
Uuid id_of(const Instance& instance);
Uuid id_of(const DiskView& disk);
Uuid id_of(const Package& package);
Uuid id_of(const SshKey& key);
// The id is the member `vesprix_uuid`; a `LegacyVm` has no need of an alias to be labelled.
Uuid id_of(const LegacyVm& vm);
Uuid id_of(const MigrationRecord& migration);
Uuid id_of(const OperationSummary& operation);
Uuid id_of(const ClusterIntentProposal& proposal);

// Order matters, since the first entry is the one shown after the short id.
client::Names names_of(const ApiKeyView& key);
client::Names names_of(const Silo& silo);
client::Names names_of(const Tenant& tenant);
client::Names names_of(const Project& project);
client::Names names_of(const Vpc& vpc);
client::Names names_of(const Subnet& subnet);
client::Names names_of(const RouteTable& table);
client::Names names_of(const Route& route);
client::Names names_of(const NatGateway& gateway);
client::Names names_of(const Nic& nic);
client::Names names_of(const FirewallRuleView& rule);
client::Names names_of(const FloatingIp& ip);
client::Names names_of(const CnView& cn);
client::Names names_of(const InfraZone& zone);
client::Names names_of(const Image& image);
client::Names names_of(const StorageClusterView& cluster);
client::Names names_of(const Instance& instance);
client::Names names_of(const DiskView& disk);
// Gives the name with its version first and the bare name second: "web" at version 3 yields
// "web@3", then "web".
client::Names names_of(const Package& package);
client::Names names_of(const SshKey& key);
// Without an alias the label is the short id alone, with no space after it. This differs from an
// `ApiKeyView` whose name is empty: that still counts as a name and leaves a trailing space.
client::Names names_of(const LegacyVm& vm);
client::Names names_of(const MigrationRecord& migration);
client::Names names_of(const OperationSummary& operation);
client::Names names_of(const ClusterIntentProposal& proposal);

}  // namespace corvel::admin
