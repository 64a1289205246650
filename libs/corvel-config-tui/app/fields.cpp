/*
 * Works out which fields the current step shows, in order, and finds the string behind each text
 * field. The list is built afresh on every call, so a toggle or a choice in the state changes what
 * the next call returns. focused() reads the stored focus position against such a list, and
 * field_text() hands out a pointer into the state itself, so writing through it edits the
 * interview. A new text field therefore needs both a place in a listing and a case in one of the
 * lookup switches.
 */
#include "corvel-config-tui/app/fields.hpp"

#include <algorithm>

#include "corvel-config-tui/document/derived.hpp"

namespace corvel::config::tui {
namespace {

using enum Field;

// Adds functions but no data to the vector, so nothing is lost when fields() returns it as a plain
// one. Fields added without an index get 0.
struct FieldList : std::vector<FieldId> {
  void add(std::initializer_list<Field> more, size_t index = 0) {
    for (Field field : more) emplace_back(field, index);
  }

  void add_network(NetIndex network) {
    add({NetCidr, Gateway, Vlan, Mtu, ProvisionStart, ProvisionEnd}, network);
  }
};

void list_hardware(FieldList& list, const InterviewState& state) {
  // This resolves a whole plan, so it is asked once and not for each profile. Without facts, or
  // outside genesis mode, it is empty and no profile gets the bind fields.
  auto slot = this_machine_slot(state);
  for (size_t k = 0; k < state.profiles.size(); ++k) {
    const auto& profile = state.profiles[k];
    list.add({Name, Quantity, Purpose, NicSpeeds, DiskCount, DiskSize, Layout, Spares}, k);
    if (!state.net.admin_host_private) list.add({AdminNic}, k);
    if (profile.admin_nic == AdminNicChoice::CustomFloor) list.add({NicFloor}, k);
    if (slot && slot->profile_index == k) {
      list.add({BindAdmin}, k);
      if (state.underlay_enabled) list.add({BindUnderlay}, k);
      if (state.external_enabled) list.add({BindExternal}, k);
    }
    if (!profile.is_storage()) list.add({MayHoldSeats}, k);
    list.add({Identities}, k);
  }
  // Listed once, after the profiles, because the domains are shared: expansion deals them out to
  // the nodes of all profiles in turn.
  list.add({FailureDomains});
}

void list_network(FieldList& list, const InterviewState& state) {
  list.add_network(ADMIN);
  list.add({RendezvousVip, RendezvousDns, InfraStart, InfraEnd, CnStart, CnEnd, PxeStart, PxeEnd});

  // The toggle is listed whether the network is on or off, so that the focus can still reach it to
  // switch the network on again.
  list.add({UnderlayToggle});
  if (state.underlay_enabled) list.add_network(UNDERLAY);

  list.add({ExternalToggle});
  if (state.external_enabled) {
    list.add_network(EXTERNAL);
    list.add({ExternalReserved, ExternalInfraStart, ExternalInfraEnd});
  }
  list.add({Resolvers, Ntp});
}

void list_services(FieldList& list, const InterviewState& state) {
  list.add({DorvaToggle});
  if (state.dorva.enabled) list.add({DorvaClusterName, DorvaFaultTolerance});

  list.add({BooterToggle});
  if (state.booter.enabled) {
    list.add({BooterInstances, PiSourceSelect});
    if (state.pi_source) list.add({PiStamp});
  }

  list.add({ClickhouseToggle, ExternalDnsToggle});
  if (state.external_dns_enabled) {
    list.add({DnsDomain, Nameservers, AcmeToggle});
    if (state.acme.enabled) list.add({AcmeDirectorySelect, AcmeContact});
  }
}

std::string* profile_text(InterviewState& state, FieldId id) {
  // Needed for the standalone disk fields as well, which ask for profile 0 without knowing whether
  // there is one.
  if (id.index >= state.profiles.size()) return nullptr;

  auto& profile = state.profiles[id.index];
  switch (id.field) {
    case Name:
      return &profile.name;
    case Quantity:
      return &profile.quantity;
    case NicSpeeds:
      return &profile.nic_speeds;
    case DiskCount:
      return &profile.disk_count;
    case DiskSize:
      return &profile.disk_size_gb;
    case Spares:
      return &profile.spares;
    case NicFloor:
      return &profile.admin_nic_floor;
    case Identities:
      return &profile.identities;
    default:
      return nullptr;
  }
}

// Takes the services and not the state, so that network_text() can point into what was typed while
// placeholder() runs the same switch over suggested values. Null means that the field is none of
// these.
std::string* admin_service_text(AdminServices& services, Field field) {
  switch (field) {
    case RendezvousVip:
      return &services.rendezvous_vip;
    case InfraStart:
      return &services.infra.start;
    case InfraEnd:
      return &services.infra.end;
    case CnStart:
      return &services.cn.start;
    case CnEnd:
      return &services.cn.end;
    case PxeStart:
      return &services.pxe.start;
    case PxeEnd:
      return &services.pxe.end;
    default:
      return nullptr;
  }
}

std::string* network_text(NetworkForm& form, FieldId id) {
  // The index must be that of a network. Fields that belong to none, such as Ntp, carry 0 and do
  // not use this reference.
  auto& net = form.nets[id.index];
  switch (id.field) {
    case NetCidr:
      return &net.cidr;
    case Gateway:
      return &net.gateway;
    case Vlan:
      return &net.vlan;
    case Mtu:
      return &net.mtu;
    case ProvisionStart:
      return &net.provision.start;
    case ProvisionEnd:
      return &net.provision.end;
    case RendezvousDns:
      return &form.rendezvous_dns;
    case ExternalReserved:
      return &form.external_reserved;
    case ExternalInfraStart:
      return &form.external_infra.start;
    case ExternalInfraEnd:
      return &form.external_infra.end;
    case Resolvers:
      return &form.resolvers;
    case Ntp:
      return &form.ntp;
    default:
      return admin_service_text(form.services, id.field);
  }
}

}  // namespace

std::vector<FieldId> fields(const InterviewState& state) {
  FieldList list;
  switch (state.current_step()) {
    case StepKind::Mode:
      list.add({ModeSelect});
      if (state.mode) list.add({NameField});
      break;
    case StepKind::Hardware:
      list_hardware(list, state);
      break;
    case StepKind::Policy:
      list.add({FaultToleranceSelect, SeatsOverride, MinDomains});
      break;
    case StepKind::Network:
      list_network(list, state);
      break;
    case StepKind::Services:
      list_services(list, state);
      break;
    case StepKind::Cluster:
      list.add({RendezvousField, ExpectedWords});
      break;
    case StepKind::Node:
      list.add({HostnameField, StandaloneLayout, StandaloneDiskCount, StandaloneDiskSize});
      if (state.facts) list.add({ExternalNic});
      break;
    case StepKind::Review:
      if (state.mode == Mode::Genesis && state.secrets_declared) list.add({SecretsModeSelect});
      break;
  }
  return list;
}

std::optional<FieldId> focused(const InterviewState& state) {
  return focused(state, fields(state));
}

std::optional<FieldId> focused(const InterviewState& state, std::span<const FieldId> listed) {
  if (listed.empty()) return std::nullopt;
  // The focus may lie beyond the end once fields have gone: position 7 in a list of 5 gives the
  // last field, at 4. The test for an empty list has to come first, since 0 - 1 wraps round to the
  // largest size_t.
  return listed[std::min(state.focus, listed.size() - 1)];
}

std::string* field_text(InterviewState& state, FieldId id) {
  // The test compares positions in the enum, so a new profile field has to be declared between
  // Name and Identities to be looked up by its index.
  if (id.is_of_profile()) return profile_text(state, id);

  switch (id.field) {
    case NameField:
      return &state.name;
    case SeatsOverride:
      return &state.seats_override;
    case MinDomains:
      return &state.min_domains;
    case FailureDomains:
      return &state.failure_domains;
    case DorvaClusterName:
      return &state.dorva_cluster_name;
    case BooterInstances:
      return &state.booter_instances;
    case PiStamp:
      return &state.pi_stamp;
    case DnsDomain:
      return &state.dns_domain;
    case Nameservers:
      return &state.nameservers;
    case AcmeContact:
      return &state.acme_contact;
    case RendezvousField:
      return &state.rendezvous;
    case ExpectedWords:
      return &state.expected_words;
    case HostnameField:
      return &state.hostname;
    case StandaloneDiskCount:
      // The bare Field becomes a FieldId with index 0, so this edits the first profile, the one
      // that standalone_node() reads. Without profiles the result is null.
      return profile_text(state, DiskCount);
    case StandaloneDiskSize:
      return profile_text(state, DiskSize);
    default:
      return network_text(state.net, id);
  }
}

const std::string* field_text(const InterviewState& state, FieldId id) {
  // The cast lets both forms share one switch. The other form only takes addresses and writes
  // nothing.
  return field_text(const_cast<InterviewState&>(state), id);
}

std::string placeholder(const InterviewState& state, FieldId id) {
  // Indexed by NetIndex, so the order has to stay that of the admin, underlay and external
  // networks.
  constexpr std::array CIDRS = {"10.99.99.0/24", "10.30.0.0/22", "203.0.113.0/28"};

  switch (id.field) {
    case NameField:
      return "pgh-01";
    case SeatsOverride:
      return std::to_string(seat_floor(state.fault_tolerance));
    case FailureDomains:
      return "rack1/pdu-a, rack1/pdu-b, rack2/pdu-a";
    case MinDomains:
      return "derive from domains × seats";
    case Identities:
      return "optional — the cluster admits declared machines on arrival";
    case NetCidr:
      return CIDRS[id.index];
    case Gateway:
      return id.index == EXTERNAL ? "203.0.113.1" : "optional";
    case Vlan:
      return "untagged";
    case Mtu:
      return id.index == UNDERLAY ? "9000" : "1500";
    case ProvisionStart:
      return "optional — instance IPs";
    case ProvisionEnd:
      return "optional";
    case RendezvousDns:
      return "corvel.dc1.example.com";
    case RendezvousField:
      return "10.99.99.5 or " + placeholder(state, RendezvousDns);
    case ExpectedWords:
      return "mango-otter-baffle-73";
    case HostnameField:
      return "defaults to server UUID";
    default:
      break;
  }

  // What is left may be an admin service, whose hint is the value that the form derives by itself.
  // The pointer leads into this local object, so the text is copied out on return. A field without
  // a hint gives an empty string.
  auto suggested = state.net.admin_auto_defaults();
  const std::string* text = admin_service_text(suggested, id.field);
  return text ? *text : "";
}

}  // namespace corvel::config::tui
