// The names of the cluster settings. Every key has a dotted wire name, which is also the key of its
// value in the settings object and the last segment of `/v1/system/config/{key}`, a one-line help
// text, and for some the environment variable of the control-plane daemon that seeds it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "corveld-store/sandbox/gates.hpp"

namespace corvel::store {

class ConfigKey {
 public:
  /// The plain keys in the order of `ALL`, then the two kinds of feature key.
  enum class Name : uint8_t {
    ProvisionerInprocessDisabled,
    SweeperIntervalSecs,
    SweeperStaleClaimThresholdSecs,
    SshRelayMaxPerTenant,
    SshRelayMaxSessionsPerTenant,
    DhcpReconcileIntervalSecs,
    DhcpLeaseGcThresholdSecs,
    MetricsBackend,
    MetricsClickhouseUrl,
    ImdsEnabledDefault,
    ImdsHopLimitDefault,
    ReservoirEnabledDefault,
    ReservoirPercentDefault,
    SagaRetentionSecs,
    PlacementProfiles,
    PlacementLoadMaterializerIntervalSecs,
    PlacementLoadMaterializerStalenessTicks,
    PlacementLoadMaterializerClickhouseUrl,
    MigrationSyncDeltaThresholdBytes,
    MigrationMaxSyncRounds,
    StorageDefaultS3ClusterId,
    StorageDefaultWorkspaceQuotaBytes,
    FdbReconcilerEnabled,
    FdbReconcilerIntervalSecs,
    CertReconcilerEnabled,
    CertReconcilerIntervalSecs,
    IntentReconcilerEnabled,
    IntentReconcilerIntervalSecs,
    DcTrustAnchorsPem,
    CnRootAuthorizedKeys,
    ChannelUpstreamUrl,
    NetworkNatEgressPool,
    NetworkGatewayImage,
    NetworkEgressNameSandboxes,
    ImagePinsHeld,
    NetworkFloatingIpPool,
    NetworkExternalIpPool,
    Dns01CredentialRef,
    Dns01ChallengeFqdn,
    Dns01ProviderZone,
    Dns01ProviderZoneId,
    SignupEnabledDefault,
    RelaysPortalReadinessCheck,
    SandboxRootfsImage,
    SandboxCodeInterpreterImage,
    SandboxDesktopImage,
    SandboxBuilderImage,
    SandboxMaxPerTenant,
    SandboxCreatesPerMinutePerTenant,
    SandboxDefaultTtlSecs,
    SandboxMaxTtlSecs,
    SandboxSessionTtlSecs,
    SandboxPoolDepth,
    SandboxDefaultPackage,
    PlacementDefaultVmTraits,
    PlacementPlatformDiskClass,
    SandboxEnabledDefault,
    SandboxMaxPerNodeDefault,
    SandboxReservoirPercentDefault,
    StorageNasGatewayImage,
    ApiNames,
    PreviewDomains,
    /// "sandbox.feature.<gate>": the gate's mode.
    SandboxFeature,
    /// "sandbox.feature.<gate>.tenants": the gate's tenant allowlist.
    SandboxFeatureTenants,
  };
  static constexpr size_t PLAIN_COUNT = size_t(Name::SandboxFeature);
  static constexpr size_t COUNT = PLAIN_COUNT + 2 * SANDBOX_GATE_COUNT;

  /// A plain key; the feature keys are made by `feature` and `feature_tenants`.
  constexpr ConfigKey(Name name) : name_(name) {}  // NOLINT(google-explicit-constructor)
  static constexpr ConfigKey feature(SandboxGate gate) { return {Name::SandboxFeature, gate}; }
  static constexpr ConfigKey feature_tenants(SandboxGate gate) {
    return {Name::SandboxFeatureTenants, gate};
  }

  constexpr Name name() const { return name_; }
  /// The gate of a feature key; none for a plain key.
  constexpr std::optional<SandboxGate> gate() const {
    if (name_ < Name::SandboxFeature) return std::nullopt;
    return gate_;
  }

  std::string_view as_str() const;
  std::string_view description() const;
  /// The daemon's environment variable for this key, if it has one.
  std::optional<std::string_view> env_var() const;

  /// The key whose wire name is exactly `text`.
  static std::optional<ConfigKey> from_wire(std::string_view text);

  /// Every key: the plain ones in order, then each gate's mode key and tenants key.
  static const std::array<ConfigKey, COUNT> ALL;

  constexpr bool operator==(const ConfigKey& other) const {
    return name_ == other.name_ && (name_ < Name::SandboxFeature || gate_ == other.gate_);
  }

 private:
  constexpr ConfigKey(Name name, SandboxGate gate) : name_(name), gate_(gate) {}

  Name name_;
  SandboxGate gate_ = SandboxGate::Memory;
};

/// The image pins that the intent reconciler may leave at the operator's value
/// (`image_pins.held`). `storage.nas_gateway_image` is a pin too, but never held.
inline constexpr std::array<ConfigKey, 5> IMAGE_PIN_KEYS = {
    ConfigKey::Name::NetworkGatewayImage, ConfigKey::Name::SandboxRootfsImage,
    ConfigKey::Name::SandboxCodeInterpreterImage, ConfigKey::Name::SandboxDesktopImage,
    ConfigKey::Name::SandboxBuilderImage};

}  // namespace corvel::store
