/*
 * Converts the interview, much of which is raw typed text, into typed answers and from there into
 * JSON. Small helpers turn blank or unreadable text into an absent member, the section builders
 * combine them, and to_answers() picks the sections for the current mode. document_value() puts
 * the preserved parts back last, because a part is added only where nothing has been written. Some
 * defaults are derived here too, so a blank field may still yield a value.
 */
#include "corvel-config-tui/document/emit.hpp"

#include <algorithm>
#include <set>

#include "corvel-base/text.hpp"
#include "corvel-config-tui/document/expand.hpp"
#include "corvel-config-tui/model/readings.hpp"
#include "corvel-record/json.hpp"

namespace corvel::config::tui {
namespace {

// Gives nothing for a number below `least` or too large for T. For the uint16_t of a VLAN, 65535
// is kept and 65536 is left out, where a bare cast would make it 0.
template <class T>
std::optional<T> integer(std::string_view text, T least = 0) {
  auto value = js_int(text);
  if (!value || *value < least || !std::in_range<T>(*value)) return std::nullopt;
  return static_cast<T>(*value);
}

std::optional<std::string> typed_or(std::string_view typed, std::string_view derived) {
  return non_blank(trim(typed).empty() ? derived : typed);
}

/// One end without the other is no range.
std::optional<Range> range_of(const RangeFields& typed, const RangeFields& derived = {}) {
  // Each end falls back by itself, so a typed start can be paired with the derived end.
  auto start = typed_or(typed.start, derived.start);
  auto end = typed_or(typed.end, derived.end);
  if (!start || !end) return std::nullopt;
  return Range{*start, *end};
}

Network net_section(const NetFields& net) {
  return {.cidr = non_blank(net.cidr),
          .vlan = integer<uint16_t>(net.vlan),
          .gateway = non_blank(net.gateway),
          .mtu = integer<uint32_t>(net.mtu),
          .provisionable = range_of(net.provision)};
}

Network admin_network(const NetworkForm& form) {
  auto derived = form.admin_auto_defaults();
  // Emptying these two leaves only what was typed for them. The join DHCP range and the rendezvous
  // address are derived regardless.
  if (!form.derive_admin_services) derived.infra = derived.cn = {};

  Network admin = net_section(form.nets[ADMIN]);
  admin.infra_range = range_of(form.services.infra, derived.infra);
  admin.cn_range = range_of(form.services.cn, derived.cn);
  admin.join_dhcp_range = range_of(form.services.pxe, derived.pxe);
  return admin;
}

Network external_network(const NetworkForm& form) {
  Network external = net_section(form.nets[EXTERNAL]);
  external.reserved = split_list(form.external_reserved);
  external.infra_range = range_of(form.external_infra);
  return external;
}

std::map<std::string, Network> networks(const InterviewState& state) {
  std::map<std::string, Network> networks;
  Network admin = admin_network(state.net);
  // An admin section with nothing in it is left out unless admin_declared is set.
  if (state.admin_declared || admin != Network{}) networks[NETWORK_NAMES[ADMIN]] = admin;
  // With fewer than two nodes in all, the underlay is left out even while its toggle is on.
  if (state.underlay_enabled && state.total_nodes() >= 2) {
    networks[NETWORK_NAMES[UNDERLAY]] = net_section(state.net.nets[UNDERLAY]);
  }
  if (state.external_enabled) networks[NETWORK_NAMES[EXTERNAL]] = external_network(state.net);
  return networks;
}

std::optional<Rendezvous> rendezvous(const NetworkForm& form) {
  auto vip = typed_or(form.services.rendezvous_vip, form.admin_auto_defaults().rendezvous_vip);
  auto dns = non_blank(form.rendezvous_dns);
  if (!vip && !dns) return std::nullopt;
  return Rendezvous{.admin_vip = vip, .dns = dns};
}

/// Zero asks for no spread policy.
uint32_t min_domains(const InterviewState& state) {
  // Typed text takes precedence over the derived number even when it cannot be read, and then
  // counts as 0. A number too large for uint32_t is held at the maximum.
  if (!state.min_domains.empty()) {
    return std::clamp<int64_t>(js_int(state.min_domains).value_or(0), 0, UINT32_MAX);
  }

  auto domains = split_list(state.failure_domains);
  size_t distinct = std::set(domains.begin(), domains.end()).size();
  // Repeated domains count once: 3 seats over the domains a, a and b give min(3, 2) = 2. With
  // fewer than two seats there is nothing to spread, and without domains the minimum is 0 as well.
  return state.cp_seats() < 2 ? 0 : std::min<size_t>(state.cp_seats(), distinct);
}

std::optional<ControlPlanePolicy> control_plane(const InterviewState& state) {
  ControlPlanePolicy policy{.seats = state.cp_seats(), .fault_tolerance = state.fault_tolerance};
  if (uint32_t domains = min_domains(state)) {
    policy.spread = SpreadPolicy{.across = "failure_domain", .min_domains = domains};
  }

  // Seats and fault tolerance alone do not bring the section into the document. It takes a spread,
  // a typed seat count or control_plane_declared.
  bool wanted = policy.spread || state.control_plane_declared || non_blank(state.seats_override);
  return wanted ? std::optional(policy) : std::nullopt;
}

DorvaPolicy dorva(const InterviewState& state) {
  return {.enabled = state.dorva.enabled,
          .cluster_name = non_blank(state.dorva_cluster_name),
          .fault_tolerance = state.dorva_fault_tolerance};
}

BooterPolicy booter(const InterviewState& state) {
  BooterPolicy policy{.enabled = state.booter.enabled,
                      .instances = integer<uint32_t>(state.booter_instances, 1)};
  // A stamp without a source is not written, just as its field is listed only once a source is
  // chosen.
  if (state.pi_source) {
    policy.pi = PiSelection{.source = *state.pi_source, .stamp = non_blank(state.pi_stamp)};
  }
  return policy;
}

DnsSection dns(const InterviewState& state) {
  DnsSection section{.domain = non_blank(state.dns_domain),
                     .nameservers = split_list(state.nameservers),
                     .provider = state.dns01_provider};
  if (state.acme.written()) {
    section.acme = AcmeSection{.enabled = state.acme.enabled,
                               .directory = state.acme_directory,
                               .contact = non_blank(state.acme_contact)};
  }
  return section;
}

DatacenterDefinition definition(const InterviewState& state) {
  DatacenterDefinition site{.name = non_blank(sanitize_name(state.name, "")),
                            .rendezvous = rendezvous(state.net),
                            .networks = networks(state),
                            .control_plane = control_plane(state),
                            .resolvers = split_list(state.net.resolvers),
                            .ntp = split_list(state.net.ntp)};
  // For these three, written() decides whether the section appears, and the enabled flag is then a
  // member of it. The DNS section follows its toggle directly.
  if (state.dorva.written()) site.dorva = dorva(state);
  if (state.booter.written()) site.booter = booter(state);
  if (state.clickhouse.written()) site.clickhouse = ClickhousePolicy{state.clickhouse.enabled};
  if (state.external_dns_enabled) site.dns = dns(state);
  return site;
}

NodeSection standalone_node(const InterviewState& state) {
  // The first profile stands for the machine, since the standalone disk fields edit its texts.
  // Further profiles are ignored.
  auto profile = state.profiles.empty() ? Profile::lone_node() : state.profiles.front();
  auto external = state.external_nic ? NicBinding{.mac = state.external_nic} : first_link_up();
  return {.id = state.safe_name() + "-1",
          .hostname = non_blank(state.hostname),
          .nics = {{NETWORK_NAMES[EXTERNAL], external}},
          .storage = StorageSpec{.layout = state.recommendation(profile).layout,
                                 .spares = state.standalone_spares}};
}

/// A part whose parent is gone, because its section was switched off, goes with it.
void apply_preserved(record::Value& document, const Preserved& preserved) {
  for (const auto& [pointer, part] : preserved) {
    auto halves = rsplit_once(pointer, "/");
    if (!halves || document.pointer(pointer)) continue;

    auto* parent = const_cast<record::Value*>(document.pointer(halves->first));
    if (!parent || !parent->is_object()) continue;
    // The name is still escaped as in a JSON Pointer, and ~1 has to be undone before ~0: the
    // escaped ~01 stands for the text ~1, which the other order would turn into a slash.
    parent->set(replace_all(replace_all(halves->second, "~1", "/"), "~0", "~"), part);
  }
}

}  // namespace

// Only the sections of the current mode are written, so what was typed under another mode stays in
// the state but out of the document. Before a mode is chosen, the result holds just the config
// version.
Answers to_answers(const InterviewState& state) {
  Answers answers{.config_version = state.config_version};
  if (state.mode == Mode::Genesis) {
    answers.datacenter = Datacenter{.definition = definition(state)};
    answers.nodes = expand_nodes(state);
    if (state.secrets_declared) {
      answers.secrets = SecretsPolicy{.mode = state.secrets_mode, .fields = state.secret_fields};
    }
  } else if (state.mode == Mode::Join) {
    DatacenterRef ref{.rendezvous = non_blank(state.rendezvous),
                      .fingerprint = non_blank(state.expected_words)};
    answers.datacenter = Datacenter{.ref = ref};
  } else if (state.mode == Mode::Standalone) {
    answers.nodes = {standalone_node(state)};
  }
  return answers;
}

record::Value document_value(const InterviewState& state) {
  record::Value document = to_answers(state);
  apply_preserved(document, state.preserved);
  return document;
}

std::string document_json(const InterviewState& state) {
  // The typed document keeps its members in the order in which people read them.
  if (state.preserved.empty()) return record::to_json_pretty(to_answers(state)) + "\n";
  return record::to_json_pretty(document_value(state)) + "\n";
}

}  // namespace corvel::config::tui
