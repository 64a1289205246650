// The stored state of the control plane's own zones, its FoundationDB cluster, certificates and
// the storage clusters that register with it. Each field belongs to the operations that read or
// write it.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "corveld-store/infra/certificates.hpp"
#include "corveld-store/infra/cluster_intent.hpp"
#include "corveld-store/infra/endpoint_convergence.hpp"
#include "corveld-store/infra/fdb_approval.hpp"
#include "corveld-store/infra/fdb_status.hpp"
#include "corveld-store/infra/infra_zone.hpp"
#include "corveld-store/infra/opaque_records.hpp"
#include "corveld-store/infra/storage_cluster.hpp"
#include "corveld-store/mem/core/hash.hpp"
#include "corveld-store/mem/core/table.hpp"

namespace corvel::store::mem {

/// Infra zones by id; a destroyed zone stays, and frees its alias.
struct InfraZones : PagedTable<InfraZone> {
  using Table::Table;

  Unique<std::string> infra_zone_by_alias{[](const InfraZone& zone) { return held_alias(zone); },
                                          [](const InfraZone& zone) { return alias_in_use(zone); }};
  CORVEL_TABLE_INDEXES(infra_zone_by_alias)
};

/// Registered storage clusters by id, each name held by one.
struct StorageClusters : PagedTable<StorageCluster> {
  using Table::Table;
  Unique<std::string> storage_cluster_names{
      [](const StorageCluster& c) { return c.shown.name; },
      [](const StorageCluster& c) { return storage_cluster_name_in_use(c); }};
  CORVEL_TABLE_INDEXES(storage_cluster_names)
};

struct InfraArea {
  InfraArea() = default;
  explicit InfraArea(MapSeeds& seeds)
      : infra_zones(seeds),
        storage_clusters(seeds),
        infra_zone_endpoint_convergence(seeds.map<decltype(infra_zone_endpoint_convergence)>()),
        infra_zone_certs_seed(seeds.map<decltype(infra_zone_certs_seed)>()),
        certificate_bundle(seeds.map<decltype(certificate_bundle)>()),
        cert_bootstrap_token(seeds.map<decltype(cert_bootstrap_token)>()),
        cert_renewal_grant(seeds.map<decltype(cert_renewal_grant)>()),
        cert_issuance_leases(seeds.map<decltype(cert_issuance_leases)>()),
        cert_issuance(seeds.map<decltype(cert_issuance)>()),
        cluster_intent_proposal(seeds.map<decltype(cluster_intent_proposal)>()),
        fdb_member_bundle(seeds.map<decltype(fdb_member_bundle)>()),
        fdb_standing_approval(seeds.map<decltype(fdb_standing_approval)>()),
        fdb_topology_approvals(seeds.map<decltype(fdb_topology_approvals)>()) {}

  InfraZones infra_zones;
  StorageClusters storage_clusters;
  /// Where built images go; empty until it is first set.
  std::optional<ImageObjectStore> image_object_store;
  /// The last endpoint push to each zone and how far the zone has come, by zone id.
  HashMap<Uuid, InfraZoneEndpointConvergence> infra_zone_endpoint_convergence;
  /// Each zone's certificate seed, by zone id; the store does not look inside one.
  HashMap<Uuid, InfraZoneCertsSeed> infra_zone_certs_seed;

  // Certificates of the served DNS zones: each apex's bundles by version (1, 2, ... with no
  // gap), the one-shot bootstrap tokens and the renewal grants by id, and each apex's issuance
  // lease and status.
  HashMap<std::string, std::map<uint64_t, CertificateBundle>> certificate_bundle;
  HashMap<Uuid, CertBootstrapToken> cert_bootstrap_token;
  HashMap<Uuid, CertRenewalGrant> cert_renewal_grant;
  HashMap<std::string, CertIssuanceLease> cert_issuance_leases;
  HashMap<std::string, CertIssuanceStatus> cert_issuance;

  // The cluster intent: every revision by number, the active one (a key of `cluster_intents`
  // once set), and the proposals by id.
  std::map<uint64_t, ClusterIntent> cluster_intents;
  std::optional<uint64_t> cluster_intent_revision;
  HashMap<Uuid, ClusterIntentProposal> cluster_intent_proposal;

  // FoundationDB: the certificate authority, filled once; each member's bundles by version; the
  // status the store answers and the answers queued ahead of it (for tests); the standing
  // windows by the wire name of their operation; the topology approvals by id.
  std::optional<FdbCaRecord> fdb_ca;
  HashMap<Uuid, std::map<uint64_t, CertificateBundle>> fdb_member_bundle;
  std::optional<FdbClusterStatus> fdb_status;
  std::deque<std::optional<FdbClusterStatus>> fdb_status_queue;
  HashMap<std::string, FdbStandingApproval> fdb_standing_approval;
  HashMap<Uuid, FdbTopologyApproval> fdb_topology_approvals;

  bool operator==(const InfraArea&) const = default;
  CORVEL_AREA_TABLES(infra_zones, storage_clusters)
};

}  // namespace corvel::store::mem
