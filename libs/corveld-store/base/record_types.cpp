/*
 * Builds the table of this library's record types, together with the sample values that some of
 * them need. Each entry holds a name and function pointers for the schema, a sample's JSON and a
 * reread, so a walker can treat unlike types alike. Nothing is sampled while the table is built: a
 * sample function runs when its entry's `sample` is called.
 */
#include "corveld-store/base/record_types.hpp"

#include "corveld-store/base/control_plane_policy.hpp"
#include "corveld-store/base/dns_provider.hpp"
#include "corveld-store/base/fault_tolerance.hpp"
#include "corveld-store/base/instance_values.hpp"
#include "corveld-store/base/key_records.hpp"
#include "corveld-store/base/limits.hpp"
#include "corveld-store/base/load_balancer_state.hpp"
#include "corveld-store/base/managed_identity.hpp"
#include "corveld-store/base/network_resource_id.hpp"
#include "corveld-store/base/realization.hpp"
#include "corveld-store/base/sandbox_node.hpp"
#include "corveld-store/base/sandbox_state.hpp"
#include "corveld-store/base/settings_values.hpp"
#include "corveld-store/base/storage_tier.hpp"
#include "corveld-store/base/traits.hpp"

namespace corvel::store {

// Samples where a default value would leave a form unshown.

Realization sample_realization() {
  // Differs from a default Realization in generation (0), status (Accepted) and message (none).
  // UINT64_MAX is far above 2^53, so a JSON path that went through a double would change it. The
  // id and the time are new on each call, so two samples do not compare equal as text.
  return {.realizer = RealizerId::EdgeCluster{Uuid::random()},
          .generation = UINT64_MAX,
          .status = RealizationStatus::Failed,
          .last_reported_at = Time::now(),
          .message = "image fetch"};
}

RealizedNetworkState sample_realized_network_state() {
  // Fills the list of rows, which a default value leaves empty. The single row is Failed, so
  // from_rows still gives no applied generation beside the desired 3.
  return RealizedNetworkState::from_rows(3, {sample_realization()});
}

CnSandboxOverride sample_sandbox_override() {
  // Sets all three fields, where the default leaves them absent. The values pass
  // CnSandboxOverride::check, 50 being the highest count allowed. 0.8 has no exact binary form, so
  // its float and double spellings differ.
  return {.enabled = false, .max_per_node = 50, .reservoir_percent = 0.8f};
}

// The span points into a static array and so stays valid after the return. A name is not a unique
// key: CnSandboxOverride and RealizedNetworkState stand twice, once with the default value and
// once with a filled sample.
std::span<const RecordType> base_record_types() {
  // One line a type, in name order.
  // clang-format off
  static constexpr RecordType types[] = {
      listed<AcmeAccountRecord>("AcmeAccountRecord"),
      listed<BuildPlacement>("BuildPlacement"),
      listed<BuildPlacementMode>("BuildPlacementMode"),
      listed<CnFaultDomainAssignment>("CnFaultDomainAssignment"),
      listed<CpuTier>("CpuTier"),
      listed<FaultTolerance>("FaultTolerance"),
      listed<InstanceProvenance>("InstanceProvenance"),
      listed<InstanceSizingMode>("InstanceSizingMode"),
      listed<NetworkResourceId>("NetworkResourceId"),
      listed<ChannelSigningKeyRecord>("ChannelSigningKeyRecord"),
      listed<CloudinitDatasource>("CloudinitDatasource"),
      listed<CnSandboxOverride>("CnSandboxOverride"),
      listed<CnSandboxOverride, sample_sandbox_override>("CnSandboxOverride"),
      listed<ControlPlanePolicy>("ControlPlanePolicy"),
      listed<Dimension>("Dimension"),
      listed<DnsProviderCredentialMetadata>("DnsProviderCredentialMetadata"),
      listed<DnsProviderKind>("DnsProviderKind"),
      listed<Limit>("Limit"),
      listed<LimitSource>("LimitSource"),
      listed<LoadBalancerState>("LoadBalancerState"),
      listed<ManagedIdentity>("ManagedIdentity"),
      listed<MetaScope>("MetaScope"),
      listed<MetricsBackend>("MetricsBackend"),
      listed<Realization, sample_realization>("Realization"),
      listed<RealizationStatus>("RealizationStatus"),
      listed<RealizedNetworkState>("RealizedNetworkState"),
      listed<RealizedNetworkState, sample_realized_network_state>("RealizedNetworkState"),
      listed<RealizerId>("RealizerId"),
      listed<SandboxState>("SandboxState"),
      listed<UnderlayCapability>("UnderlayCapability"),
      listed<StorageTier>("StorageTier"),
      listed<SystemKey>("SystemKey"),
      listed<TraitValue>("TraitValue"),
  };
  // clang-format on
  return types;
}

}  // namespace corvel::store
