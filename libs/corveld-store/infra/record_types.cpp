/*
 * Gathers the infra record and enum types into one constant table, each paired with its name as
 * text, and hands out a view of it. The included headers supply the types, and listed builds one
 * entry per type. The list is kept by hand, so a new infra type appears in the result only once it
 * has a line here. FdbAddress is the one entry that also names a sample function.
 */
#include "corveld-store/infra/record_types.hpp"

#include "corveld-store/infra/certificates.hpp"
#include "corveld-store/infra/cluster_intent.hpp"
#include "corveld-store/infra/endpoint_convergence.hpp"
#include "corveld-store/infra/fdb_address.hpp"
#include "corveld-store/infra/fdb_approval.hpp"
#include "corveld-store/infra/fdb_fault_domain.hpp"
#include "corveld-store/infra/fdb_status.hpp"
#include "corveld-store/infra/infra_zone.hpp"
#include "corveld-store/infra/job_results.hpp"
#include "corveld-store/infra/opaque_records.hpp"
#include "corveld-store/infra/storage_cluster.hpp"
#include "corveld-store/infra/zone_kind.hpp"
#include "corveld-store/infra/zone_spec.hpp"
#include "corveld-store/infra/zone_state.hpp"

namespace corvel::store {
namespace {

// Gives the FdbAddress entry below a ready-made value, parsed from a fixed text with an address, a
// port and a TLS suffix. The result is unwrapped without a check, so the text must remain one that
// FdbAddress::parse accepts.
FdbAddress sample_fdb_address() {
  return FdbAddress::parse("10.0.0.1:4500:tls").take();
}

}  // namespace

// The table is static, so the returned span stays valid for the whole run and callers may keep it.
// Its length follows from the entries, and adding one needs no count to be changed. Since the
// table is constexpr, each entry must be a constant expression; sample_fdb_address is not
// constexpr and is only referred to here, not run. Nothing in this function ties a name to its
// type, so renaming a type means changing both the template argument and the text.
std::span<const RecordType> infra_record_types() {
  // clang-format off
  static constexpr RecordType types[] = {
      listed<FdbCoordinatorPlacement>("FdbCoordinatorPlacement"),
      listed<FdbFaultDomainHaReason>("FdbFaultDomainHaReason"),
      listed<FdbFaultDomainHaEvidence>("FdbFaultDomainHaEvidence"),
      listed<CertBundleEncryption>("CertBundleEncryption"),
      listed<CertPurpose>("CertPurpose"),
      listed<NewCertificateBundle>("NewCertificateBundle"),
      listed<CertificateBundle>("CertificateBundle"),
      listed<CertificateBundleRef>("CertificateBundleRef"),
      listed<CertIssuanceLease>("CertIssuanceLease"),
      listed<CertIssuanceStatus>("CertIssuanceStatus"),
      listed<CertBootstrapToken>("CertBootstrapToken"),
      listed<FdbCaRecord>("FdbCaRecord"),
      listed<CertRenewalGrant>("CertRenewalGrant"),
      listed<InfraZoneCertsSeed>("InfraZoneCertsSeed"),
      listed<ImageObjectStore>("ImageObjectStore"),
      listed<SourceFilesystemDetails>("SourceFilesystemDetails"),
      listed<ZfsSendResult>("ZfsSendResult"),
      listed<FdbCliResult>("FdbCliResult"),
      listed<ClusterIntent>("ClusterIntent"),
      listed<ClusterIntentProposal>("ClusterIntentProposal"),
      listed<InfraZoneEndpointConvergence>("InfraZoneEndpointConvergence"),
      listed<FdbAddress, sample_fdb_address>("FdbAddress"),
      listed<FdbTopologyOperation>("FdbTopologyOperation"),
      listed<FdbApprovalMethod>("FdbApprovalMethod"),
      listed<FdbCutoverPhase>("FdbCutoverPhase"),
      listed<FdbTopologyApproval>("FdbTopologyApproval"),
      listed<FdbStandingApproval>("FdbStandingApproval"),
      listed<FdbUpdateCandidate>("FdbUpdateCandidate"),
      listed<FdbZoneReprovisionResult>("FdbZoneReprovisionResult"),
      listed<FdbCoordinatorStatus>("FdbCoordinatorStatus"),
      listed<FdbProcessStatus>("FdbProcessStatus"),
      listed<FdbClientIssue>("FdbClientIssue"),
      listed<FdbClusterStatus>("FdbClusterStatus"),
      listed<FixedZoneKind>("FixedZoneKind"),
      listed<InfraZoneKind>("InfraZoneKind"),
      listed<InfraZoneState>("InfraZoneState"),
      listed<InfraZoneProvenance>("InfraZoneProvenance"),
      listed<InfraZoneOwner>("InfraZoneOwner"),
      listed<InfraZone>("InfraZone"),
      listed<RegisterInfraZone>("RegisterInfraZone"),
      listed<StorageClusterSurface>("StorageClusterSurface"),
      listed<StorageClusterStatus>("StorageClusterStatus"),
      listed<ClusterFingerprint>("ClusterFingerprint"),
      listed<NewStorageCluster>("NewStorageCluster"),
      listed<StorageCluster>("StorageCluster"),
      listed<StorageClusterView>("StorageClusterView"),
      listed<SetPresignerRequest>("SetPresignerRequest"),
      listed<NewClusterBootstrapToken>("NewClusterBootstrapToken"),
      listed<ClusterBootstrapTokenIssued>("ClusterBootstrapTokenIssued"),
      listed<ClusterBootstrapToken>("ClusterBootstrapToken"),
      listed<ClusterBootstrapTokenView>("ClusterBootstrapTokenView"),
      listed<InfraZoneNic>("InfraZoneNic"),
      listed<InfraImageSource>("InfraImageSource"),
      listed<FdbTlsMode>("FdbTlsMode"),
      listed<InfraZoneSpec>("InfraZoneSpec"),
  };
  // clang-format on
  return types;
}

}  // namespace corvel::store
