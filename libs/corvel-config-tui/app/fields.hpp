// The field registry: which fields the current step has, in the order in which the focus visits
// them, and the text behind each. The conditions under which a field exists are stated here only;
// the forms draw whatever is listed.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvel-config-tui/model/state.hpp"

namespace corvel::config::tui {

// clang-format off
enum class Field {
  ModeSelect, NameField,
  FaultToleranceSelect, SeatsOverride, MinDomains, FailureDomains,

  // Each profile has these.
  Name, Quantity, Purpose, NicSpeeds, DiskCount, DiskSize, Layout, Spares, AdminNic, NicFloor,
  BindAdmin, BindUnderlay, BindExternal, MayHoldSeats, Identities,

  // Each network has these.
  NetCidr, Gateway, Vlan, Mtu, ProvisionStart, ProvisionEnd,

  RendezvousVip, RendezvousDns, InfraStart, InfraEnd, CnStart, CnEnd, PxeStart, PxeEnd,
  UnderlayToggle, ExternalToggle, ExternalReserved, ExternalInfraStart, ExternalInfraEnd,
  Resolvers, Ntp,

  DorvaToggle, DorvaClusterName, DorvaFaultTolerance,
  BooterToggle, BooterInstances, PiSourceSelect, PiStamp,
  ClickhouseToggle,
  ExternalDnsToggle, DnsDomain, Nameservers, AcmeToggle, AcmeDirectorySelect, AcmeContact,

  RendezvousField, ExpectedWords,
  HostnameField, StandaloneLayout, StandaloneDiskCount, StandaloneDiskSize, ExternalNic,
  SecretsModeSelect,
};
// clang-format on

struct FieldId {
  Field field;
  size_t index;  ///< Of the profile or the network, for their fields.

  FieldId(Field field, size_t index = 0) : field(field), index(index) {}

  bool is_of_profile() const { return field >= Field::Name && field <= Field::Identities; }
  bool operator==(const FieldId&) const = default;
};

std::vector<FieldId> fields(const InterviewState& state);

/// Nothing on a step without fields. The second form spares the listing, which may resolve a plan.
std::optional<FieldId> focused(const InterviewState& state);
std::optional<FieldId> focused(const InterviewState& state, std::span<const FieldId> listed);

/// Null for a select or a toggle.
std::string* field_text(InterviewState& state, FieldId id);
const std::string* field_text(const InterviewState& state, FieldId id);

/// The hint that an empty text field shows, if it has one.
std::string placeholder(const InterviewState& state, FieldId id);

}  // namespace corvel::config::tui
