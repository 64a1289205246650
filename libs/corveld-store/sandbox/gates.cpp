/*
 * Ties each sandbox feature gate to its mode, its tenant list and its two settings keys, and
 * decides from them whether a tenant gets the feature. One constant table, indexed by the enum's
 * value, serves the key lookups and the accessors; `allows` reads through the accessors, while
 * `check` walks the table itself. The record description spells the same gates and keys a second
 * time, so a new gate must enter the enum, its names, the struct, the record, the table and the
 * count together.
 */
#include "corveld-store/sandbox/gates.hpp"

#include <set>

#include "corvel-base/format.hpp"
#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_ENUM(SandboxGate, MEMBER(Memory, "memory"), MEMBER(Desktop, "desktop"),
            MEMBER(TemplatesFromDockerfile, "templates_from_dockerfile"),
            MEMBER(TemplatesFromImage, "templates_from_image"),
            MEMBER(TemplatesFromSnapshot, "templates_from_snapshot"),
            MEMBER(EgressDomains, "egress_domains"), MEMBER(CodeInterpreter, "code_interpreter"),
            MEMBER(Preview, "preview"), MEMBER(PreviewPublic, "preview_public"),
            MEMBER(Fork, "fork"), MEMBER(Ports, "ports"));

CORVEL_ENUM(SandboxGateMode, doc("How a gate decides for a tenant."),
            MEMBER(Off, "off").doc("No tenant gets the feature."),
            MEMBER(Allowlist, "allowlist").doc("Only the tenants in the gate's list get it."),
            MEMBER(On, "on").doc("Every tenant gets it."));

// `#gate` turns the member's name into key text: `fork` gives "sandbox.feature.fork" and
// "sandbox.feature.fork.tenants". Renaming a member therefore changes the stored keys.
#define GATE_FIELDS(gate)                                  \
  FIELD(gate).named("sandbox.feature." #gate).defaulted(), \
      FIELD(gate##_tenants).named("sandbox.feature." #gate ".tenants").defaulted()

CORVEL_RECORD(SandboxGates,
              doc("Every gate's stored mode and allowlist, flattened into the settings blob "
                  "under the dotted keys."),
              GATE_FIELDS(memory), GATE_FIELDS(desktop), GATE_FIELDS(templates_from_dockerfile),
              GATE_FIELDS(templates_from_image), GATE_FIELDS(templates_from_snapshot),
              GATE_FIELDS(egress_domains), GATE_FIELDS(code_interpreter), GATE_FIELDS(preview),
              GATE_FIELDS(preview_public), GATE_FIELDS(fork), GATE_FIELDS(ports));

#undef GATE_FIELDS

namespace {

// Pointers to members, not to objects, let one constant table serve every `SandboxGates`. The keys
// view string literals, so they stay valid for the whole program.
struct GateSlot {
  SandboxGateMode SandboxGates::* mode;
  std::vector<Uuid> SandboxGates::* tenants;
  std::string_view mode_key;
  std::string_view tenants_key;
};

// Must spell the keys exactly as `GATE_FIELDS` does, or the key functions and `check` would name a
// key that the settings do not use.
#define GATE_SLOT(gate)                                                                  \
  GateSlot{&SandboxGates::gate, &SandboxGates::gate##_tenants, "sandbox.feature." #gate, \
           "sandbox.feature." #gate ".tenants"}

// In the order of `SandboxGate`.
constexpr std::array<GateSlot, SANDBOX_GATE_COUNT> SLOTS = {
    GATE_SLOT(memory),
    GATE_SLOT(desktop),
    GATE_SLOT(templates_from_dockerfile),
    GATE_SLOT(templates_from_image),
    GATE_SLOT(templates_from_snapshot),
    GATE_SLOT(egress_domains),
    GATE_SLOT(code_interpreter),
    GATE_SLOT(preview),
    GATE_SLOT(preview_public),
    GATE_SLOT(fork),
    GATE_SLOT(ports),
};

#undef GATE_SLOT

// The index is unchecked, so `gate` must be a declared enumerator. A table with a row too few
// would still compile and end in null member pointers, and two swapped rows would exchange two
// features.
const GateSlot& slot(SandboxGate gate) {
  return SLOTS[static_cast<size_t>(gate)];
}

}  // namespace

std::optional<SandboxGate> sandbox_gate_from_name(std::string_view name) {
  return record::from_wire_name<SandboxGate>(name);
}

// Reads the member initialisers of a fresh object built on the first call, so defaults are written
// in one place: `Fork` gives `On`, `Desktop` gives `Allowlist`.
SandboxGateMode default_mode(SandboxGate gate) {
  static const SandboxGates defaults;
  return defaults.mode(gate);
}

std::string_view mode_key(SandboxGate gate) {
  return slot(gate).mode_key;
}
std::string_view tenants_key(SandboxGate gate) {
  return slot(gate).tenants_key;
}

SandboxGateMode& SandboxGates::mode(SandboxGate gate) {
  return this->*slot(gate).mode;
}
SandboxGateMode SandboxGates::mode(SandboxGate gate) const {
  return this->*slot(gate).mode;
}
std::vector<Uuid>& SandboxGates::tenants(SandboxGate gate) {
  return this->*slot(gate).tenants;
}
const std::vector<Uuid>& SandboxGates::tenants(SandboxGate gate) const {
  return this->*slot(gate).tenants;
}

bool SandboxGates::allows(SandboxGate gate, const std::optional<Uuid>& tenant) const {
  switch (mode(gate)) {
    case SandboxGateMode::Off:
      return false;
    case SandboxGateMode::On:
      return true;
    case SandboxGateMode::Allowlist:
      // A caller without a tenant can match no list entry, so only `On` admits it.
      if (!tenant) return false;
      for (const auto& listed : tenants(gate))
        if (listed == *tenant) return true;
      return false;
  }
  // Reached only when the mode holds a value outside the three enumerators; the gate then stays
  // shut.
  return false;
}

std::optional<std::pair<std::string_view, std::string>> SandboxGates::check() const {
  for (const auto& gate_slot : SLOTS) {
    const auto& list = this->*gate_slot.tenants;
    // Tested before the duplicate scan, which bounds the set built below: 1024 tenants pass, 1025
    // are refused.
    if (list.size() > MAX_SANDBOX_GATE_TENANTS)
      return std::pair{gate_slot.tenants_key,
                       fmt::format("lists more than {} tenants", MAX_SANDBOX_GATE_TENANTS)};
    // A new set for each gate, so one tenant may appear in the lists of several gates but only
    // once in each.
    std::set<Uuid> seen;
    for (const auto& tenant : list)
      if (!seen.insert(tenant).second)
        return std::pair{gate_slot.tenants_key, fmt::format("{} is listed twice", tenant)};
  }
  return std::nullopt;
}

std::string default_sandbox_default_package() {
  return "sandbox-2g";
}

}  // namespace corvel::store
