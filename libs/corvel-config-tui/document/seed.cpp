/*
 * Builds the interview state from an existing answers document and measures what the form cannot
 * hold. seed_from() normalizes the document, and state_from() parses it, derives the mode and
 * fills the fields for that mode. Two comparisons follow: the first finds the values to put into
 * state.preserved, the second makes the report for the state that includes them. A document that
 * cannot be parsed or has no mode fails before either comparison.
 */
#include "corvel-config-tui/document/seed.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-config-core/canonical/canonical.hpp"
#include "corvel-config-tui/document/emit.hpp"
#include "corvel-config-tui/document/grouping.hpp"

namespace corvel::config::tui {
namespace {

// An absent value becomes an empty field.
template <class T>
std::string text(const std::optional<T>& value) {
  return text_or(value, "");
}

// The form holds just the two ends of a range.
RangeFields range_fields(const std::optional<Range>& range) {
  return range ? RangeFields{range->front(), range->back()} : RangeFields{};
}

// A section that is present but switched off gives enabled = false with declared = true, which
// keeps it apart from no section at all.
ServiceSwitch declared(bool enabled) {
  return {.enabled = enabled, .declared = true};
}

NetFields net_fields_from(const Network& network) {
  return {.cidr = text(network.cidr),
          .gateway = text(network.gateway),
          .vlan = text(network.vlan),
          .mtu = text(network.mtu),
          .provision = range_fields(network.provisionable)};
}

void seed_networks(InterviewState& state, const DatacenterDefinition& site) {
  auto& form = state.net;
  // The flag is set both ways, so a network absent from the document overrides a default that was
  // on. Its fields are then left as they were.
  auto load = [&](NetIndex index, bool& present) {
    const Network* network = site.network(NETWORK_NAMES[index]);
    present = network != nullptr;
    if (network) form.nets[index] = net_fields_from(*network);
    return network;
  };

  if (const Network* admin = load(ADMIN, state.admin_declared)) {
    // Reached only when the document has an admin network. Its service ranges are copied as they
    // stand, and an absent one gives default fields.
    form.derive_admin_services = false;
    form.admin_host_private = admin->host_private;
    form.services.infra = range_fields(admin->infra_range);
    form.services.cn = range_fields(admin->cn_range);
    form.services.pxe = range_fields(admin->join_dhcp_range);
  }
  load(UNDERLAY, state.underlay_enabled);
  if (const Network* external = load(EXTERNAL, state.external_enabled)) {
    form.external_reserved = join(external->reserved, ", ");
    form.external_infra = range_fields(external->infra_range);
  }

  if (site.rendezvous) {
    form.services.rendezvous_vip = text(site.rendezvous->admin_vip);
    form.rendezvous_dns = text(site.rendezvous->dns);
  }
  form.resolvers = join(site.resolvers, ", ");
  form.ntp = join(site.ntp, ", ");
}

FaultTolerance tolerance_of(uint32_t seats) {
  // The highest tolerance is tried first, since a count that is enough for TwoNode would pass the
  // OneNode test as well.
  if (seats >= nodes_needed(FaultTolerance::TwoNode)) return FaultTolerance::TwoNode;
  if (seats >= nodes_needed(FaultTolerance::OneNode)) return FaultTolerance::OneNode;
  return FaultTolerance::None;
}

void seed_policy(InterviewState& state, const Answers& answers) {
  std::vector<std::string> domains;
  for (const auto& node : answers.nodes) {
    const auto& domain = node.failure_domain;
    // Each name is kept once, in order of first appearance: nodes in a, b, a give "a, b".
    if (domain && std::ranges::count(domains, *domain) == 0) domains.push_back(*domain);
  }
  state.failure_domains = join(domains, ", ");

  const auto& section = answers.definition().control_plane;
  auto policy = section.value_or(ControlPlanePolicy{});
  // 0 stands for a missing count. It can never exceed the floor below, so it makes no override.
  uint32_t seats = policy.seats.value_or(0);
  state.control_plane_declared = section.has_value();
  // A tolerance that the document states wins over the one worked out from the seats.
  state.fault_tolerance = policy.fault_tolerance.value_or(tolerance_of(seats));
  // Only a count above the floor needs an override. With a floor of 3, 5 seats give "5", while 3
  // seats leave the field alone.
  if (seats > seat_floor(state.fault_tolerance)) state.seats_override = std::to_string(seats);

  // Left blank, the field would derive a spread policy that the document does not have.
  if (policy.spread) {
    state.min_domains = text(policy.spread->min_domains);
  } else if (!state.failure_domains.empty()) {
    state.min_domains = "0";
  }
}

void seed_services(InterviewState& state, const DatacenterDefinition& site) {
  if (site.dorva) {
    state.dorva = declared(site.dorva->enabled);
    state.dorva_cluster_name = text(site.dorva->cluster_name);
    state.dorva_fault_tolerance = site.dorva->fault_tolerance;
  }
  if (site.booter) {
    state.booter = declared(site.booter->enabled);
    state.booter_instances = text(site.booter->instances);
    if (const auto& pi = site.booter->pi) {
      state.pi_source = pi->source;
      state.pi_stamp = text(pi->stamp);
    }
  }
  if (site.clickhouse) state.clickhouse = declared(site.clickhouse->enabled);
}

void seed_dns(InterviewState& state, const DnsSection& dns) {
  // Called only for a document that has a DNS section, so its presence alone turns the switch on.
  state.external_dns_enabled = true;
  state.dns_domain = text(dns.domain);
  state.nameservers = join(dns.nameservers, ", ");
  state.dns01_provider = dns.provider;
  if (dns.acme) {
    state.acme = declared(dns.acme->enabled);
    state.acme_directory = dns.acme->directory;
    state.acme_contact = text(dns.acme->contact);
  }
}

void seed_genesis(InterviewState& state, const Answers& answers) {
  const auto& site = answers.definition();
  state.name = text(site.name);
  state.profiles = profiles_from_nodes(answers.nodes);
  seed_networks(state, site);
  seed_policy(state, answers);
  seed_services(state, site);
  if (site.dns) seed_dns(state, *site.dns);

  state.secrets_declared = answers.secrets.has_value();
  if (answers.secrets) {
    // A section that names no mode keeps the mode the state started with.
    state.secrets_mode = answers.secrets->mode.value_or(state.secrets_mode);
    state.secret_fields = answers.secrets->fields;
  }
}

void seed_join(InterviewState& state, const DatacenterRef& ref) {
  state.rendezvous = text(ref.rendezvous);
  state.expected_words = text(ref.fingerprint);
}

void seed_standalone(InterviewState& state, const NodeSection& node) {
  // "box-1" gives the name "box"; an id without the suffix, or no id, gives an empty name.
  state.name = strip_suffix(text(node.id), "-1").value_or("");
  state.profiles = {Profile::lone_node()};
  state.hostname = text(node.hostname);
  if (node.storage) {
    state.standalone_layout = node.storage->layout;
    state.standalone_spares = node.storage->spares;
  }
  if (auto external = node.nics.find(NETWORK_NAMES[EXTERNAL]); external != node.nics.end()) {
    // Only a MAC is taken over, so a binding without one leaves external_nic unset.
    state.external_nic = external->second.mac;
  }
}

Result<InterviewState> state_from(const record::Value& document) {
  auto answers = answers_from_value(document);
  if (!answers) return fail("not an answers document: {}", answers.error().joined());
  auto mode = derive_mode(*answers);
  if (!mode) return fail("cannot derive a mode: {}", mode.error());

  InterviewState state{.mode = *mode};
  if (answers->config_version) state.config_version = *answers->config_version;
  // The branches dereference without a test. They rely on derive_mode() to answer Join only when
  // datacenter->ref exists, and Standalone only when there is a node.
  switch (*mode) {
    case Mode::Genesis:
      seed_genesis(state, *answers);
      break;
    case Mode::Join:
      seed_join(state, *answers->datacenter->ref);
      break;
    case Mode::Standalone:
      seed_standalone(state, answers->nodes.front());
      break;
  }
  return state;
}

/// Whether the way to a place that exists leads through objects only.
bool object_keyed(const record::Value& document, std::string_view pointer) {
  // For /nodes/0/extra the ancestors are /nodes/0, an object, and /nodes, an array, so the answer
  // is false. The last ancestor is the empty pointer, the document itself. A slash within a key is
  // written ~1 in a JSON Pointer, so the cut never splits a key.
  while (auto halves = rsplit_once(pointer, "/")) {
    pointer = halves->first;
    if (!document.pointer(pointer)->is_object()) return false;
  }
  return true;
}

}  // namespace

Result<Seed> seed_from(record::Value document) {
  // Must be asked before normalize(), after which the answer would be no for every document.
  bool had_sealed_secrets = !document["secrets"]["sealed"].is_null();
  normalize(document);

  auto state = TRY(state_from(document));
  // Changed places are not preserved, only lost ones. The loop runs over a finished report, so
  // adding to state.preserved does not disturb it.
  for (const auto& pointer : round_trip_report(document, document_value(state)).lost) {
    if (!object_keyed(document, pointer)) continue;
    state.preserved.emplace_back(pointer, *document.pointer(pointer));
  }

  // Normalizing removed the sealed material, so no comparison can notice that it is gone.
  auto report = round_trip_report(document, document_value(state));
  if (had_sealed_secrets) {
    report.lost.push_back("/secrets/sealed");
    // The pointer was added at the end, so the byte order has to be restored.
    std::ranges::sort(report.lost);
    report.identical = false;
  }
  return Seed{std::move(state), std::move(report)};
}

}  // namespace corvel::config::tui
