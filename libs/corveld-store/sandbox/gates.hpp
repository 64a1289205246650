// The sandbox feature gates: per feature, a mode and a tenant allowlist, kept in the cluster
// settings as 22 dotted keys ("sandbox.feature.<gate>" and "sandbox.feature.<gate>.tenants").
// A settings record flattens `SandboxGates` into its own object.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"

namespace corvel::store {

/// The gated features, in the order of the settings keys.
enum class SandboxGate {
  Memory,
  Desktop,
  TemplatesFromDockerfile,
  TemplatesFromImage,
  TemplatesFromSnapshot,
  EgressDomains,
  CodeInterpreter,
  Preview,
  PreviewPublic,
  Fork,
  Ports,
};
CORVEL_DESCRIBED_ENUM(SandboxGate);

inline constexpr size_t SANDBOX_GATE_COUNT = 11;
inline constexpr size_t MAX_SANDBOX_GATE_TENANTS = 1024;

enum class SandboxGateMode { Off, Allowlist, On };
CORVEL_DESCRIBED_ENUM(SandboxGateMode);

/// The gate named exactly `name` ("preview_public"); none for any other text.
std::optional<SandboxGate> sandbox_gate_from_name(std::string_view name);

/// The mode a gate has in fresh settings.
SandboxGateMode default_mode(SandboxGate gate);

/// "sandbox.feature.<gate>" and "sandbox.feature.<gate>.tenants".
std::string_view mode_key(SandboxGate gate);
std::string_view tenants_key(SandboxGate gate);

struct SandboxGates {
  SandboxGateMode memory = SandboxGateMode::Allowlist;
  std::vector<Uuid> memory_tenants;
  SandboxGateMode desktop = SandboxGateMode::Allowlist;
  std::vector<Uuid> desktop_tenants;
  SandboxGateMode templates_from_dockerfile = SandboxGateMode::Allowlist;
  std::vector<Uuid> templates_from_dockerfile_tenants;
  SandboxGateMode templates_from_image = SandboxGateMode::On;
  std::vector<Uuid> templates_from_image_tenants;
  SandboxGateMode templates_from_snapshot = SandboxGateMode::On;
  std::vector<Uuid> templates_from_snapshot_tenants;
  SandboxGateMode egress_domains = SandboxGateMode::Allowlist;
  std::vector<Uuid> egress_domains_tenants;
  SandboxGateMode code_interpreter = SandboxGateMode::On;
  std::vector<Uuid> code_interpreter_tenants;
  SandboxGateMode preview = SandboxGateMode::On;
  std::vector<Uuid> preview_tenants;
  SandboxGateMode preview_public = SandboxGateMode::Allowlist;
  std::vector<Uuid> preview_public_tenants;
  SandboxGateMode fork = SandboxGateMode::On;
  std::vector<Uuid> fork_tenants;
  SandboxGateMode ports = SandboxGateMode::On;
  std::vector<Uuid> ports_tenants;
  CORVEL_DESCRIBED;

  /// Every gate at its default mode, every list empty (as `SandboxGates{}`).
  static SandboxGates defaults() { return {}; }

  SandboxGateMode& mode(SandboxGate gate);
  SandboxGateMode mode(SandboxGate gate) const;
  std::vector<Uuid>& tenants(SandboxGate gate);
  const std::vector<Uuid>& tenants(SandboxGate gate) const;

  /// Whether the gate lets this tenant (none when the caller has no tenant) use its feature.
  /// Scans the list and allocates nothing.
  bool allows(SandboxGate gate, const std::optional<Uuid>& tenant) const;

  /// The first tenant list, in gate order, that is too long or names a tenant twice: its tenants
  /// key and the message. Modes are not looked at.
  std::optional<std::pair<std::string_view, std::string>> check() const;
};

/// The built-in `sandbox.default_package`.
std::string default_sandbox_default_package();

}  // namespace corvel::store
