/*
 * Writes the headings, fields and notes of the form pages into the builder that each function is
 * given, from top to bottom, without changing the state. Fields are named without conditions,
 * because the builder leaves out those that are not listed. Notes, panels and blank lines have no
 * such test, so a note that belongs to one field is guarded here with lists(). The builder fetches
 * the values of text fields by their id, while choices and switches are passed in from the state.
 */
#include "corvel-base/text.hpp"
#include "corvel-config-tui/draw/pages.hpp"

namespace corvel::config::tui {
namespace {

using enum Field;

// One row of the mode choice. The style colours the bullet, and the name too once the row is
// chosen.
struct ModeOption {
  Mode mode;
  Style style;
  std::string_view description;
};

// The rows appear in this order, and a mode without an entry here would have no row.
constexpr ModeOption MODE_OPTIONS[] = {
    {Mode::Genesis, CYAN,
     "New datacenter — define networks, control-plane policy, and the first nodes."},
    {Mode::Join, BLUE,
     "Existing cluster — point at its rendezvous and verify its fingerprint words."},
    {Mode::Standalone, YELLOW, "Single Vesprix box — one machine, no datacenter layer at all."},
};

void mode_options(ContentBuilder& page, std::optional<Mode> current) {
  // All rows together are one field, so it is begun once, before the first of them. The scroll
  // therefore follows the first row, whichever is chosen.
  bool has_focus = page.begin_field(ModeSelect);
  for (const auto& [mode, style, description] : MODE_OPTIONS) {
    bool chosen = mode == current;
    // Before a choice no bullet is filled, yet the arrow stands at Genesis, so that the focus can
    // be seen.
    page.push({focus_marker(has_focus && mode == current.value_or(Mode::Genesis)),
               {chosen ? "◉ " : "○ ", style},
               {std::string(wire_name(mode)), chosen ? style.bold() : PLAIN}});
    page.note(description);
  }
}

// The network is part of the field id. So one routine serves admin, underlay and external, each
// with its own values and its own place in the registry.
void net_fields(ContentBuilder& page, NetIndex network) {
  page.text_field({NetCidr, network}, "CIDR");
  page.text_field({Gateway, network}, "Gateway");
  page.text_field({Vlan, network}, "VLAN");
  page.text_field({Mtu, network}, "MTU");
  page.text_field({ProvisionStart, network}, "Provision start");
  page.text_field({ProvisionEnd, network}, "Provision end");
}

// Draws the DNS zone and the certificate settings in one run. Whether the second part shows at all
// is left to the registry, as no switch is tested here.
void dns_lines(ContentBuilder& page, const InterviewState& state) {
  page.toggle_field(
      ExternalDnsToggle, state.external_dns_enabled, "external dns",
      "public authoritative zone for this DC (needs the external network's infra range)");
  page.text_field(DnsDomain, "Domain");
  page.text_field(Nameservers, "Nameservers");
  // note() draws without asking the registry, so without this test the hint would remain when its
  // field is hidden.
  if (page.lists(Nameservers)) {
    page.note("host labels under the domain; one external infra address each");
  }

  page.toggle_field(AcmeToggle, state.acme.enabled, "acme",
                    "issue + renew the DC wildcard certificate");
  page.select_field(AcmeDirectorySelect, "Directory", state.acme_directory.text);
  // The same guard as for the name servers: the hint goes when the select goes.
  if (page.lists(AcmeDirectorySelect)) {
    page.note("staging by default — production Let's Encrypt is an explicit opt-in");
  }
  page.text_field(AcmeContact, "Contact");
}

}  // namespace

void mode_lines(ContentBuilder& page, const InterviewState& state) {
  page.heading("What are you standing up?",
               "The answers document's shape is the claim: a datacenter definition means genesis, "
               "a rendezvous reference means join, a lone node section means standalone Vesprix. "
               "No mode flag — the document cannot disagree with itself.");
  // The mode is handed over while it may still be unset, a case that the rows and the branches
  // below both handle.
  mode_options(page, state.mode);
  page.blank();

  // The label of the name depends on the mode, so an unset mode gets a hint in place of the field.
  if (!state.mode) {
    page.note("choose a mode to begin (←/→ cycles, Enter continues)");
  } else if (state.mode == Mode::Genesis) {
    page.text_field(NameField, "Datacenter name");
  } else {
    page.text_field(NameField, "Document name");
    page.note(fmt::format("saved as {}", state.suggested_file_name()));
  }
}

void policy_lines(ContentBuilder& page, const InterviewState& state) {
  page.heading("How much failure must the control plane survive?",
               "Intent, not mechanism: seats derive as 2f+1 and the planner derives quorum from "
               "what you declared on the Hardware step.");
  // Shows the floor for the tolerance alone: by 2f+1, one failure means 3 seats and two mean 5. An
  // override does not enter here.
  page.select_field(
      FaultToleranceSelect, "Fault tolerance",
      fmt::format("{} — {} seats", state.fault_tolerance, seat_floor(state.fault_tolerance)));
  page.text_field(SeatsOverride, "Seats override");
  // cp_seats() is shown rather than the typed text, so the operator sees the count that results
  // from both fields.
  page.note(
      fmt::format("seats: {} — an override below the 2f+1 floor evaporates.", state.cp_seats()));
  page.blank();

  page.text_field(MinDomains, "Min domains");
  // An empty field and 0 are different answers, so the note spells out both.
  page.note(
      "blank = derive, 0 = no spread policy — spread across the failure domains declared on "
      "Hardware.");
}

void network_lines(ContentBuilder& page, const InterviewState& state) {
  page.heading("Network",
               "The admin network is the reserved role: joins transport there (DHCP, PXE) and the "
               "rendezvous lives on it. Keep it a dedicated, trusted segment.");
  // The admin network has a plain panel where the other two have a switch, so it cannot be turned
  // off on this page.
  page.panel("admin", "control plane, join DHCP & PXE, rendezvous");
  net_fields(page, ADMIN);
  page.blank();

  page.panel("admin services", "derived from the CIDR when blank");
  page.text_field(RendezvousVip, "Rendezvous VIP");
  page.text_field(RendezvousDns, "Rendezvous DNS");
  page.text_field(InfraStart, "Infrastructure start");
  page.text_field(InfraEnd, "Infrastructure end");
  page.text_field(CnStart, "Admitted CN start");
  page.text_field(CnEnd, "Admitted CN end");
  // The first label has 19 characters, more than the 17 that are padded, so its value starts at
  // column 22. The second has 17 and still lines up at 20.
  page.text_field(PxeStart, "Temporary PXE start");
  page.text_field(PxeEnd, "Temporary PXE end");
  page.blank();

  page.toggle_field(UnderlayToggle, state.underlay_enabled, "underlay",
                    "VXLAN/Zephrun overlay between nodes (multi-node)");
  // No test of underlay_enabled stands here: whether these fields appear is for the registry to
  // say.
  net_fields(page, UNDERLAY);
  page.blank();

  page.toggle_field(ExternalToggle, state.external_enabled, "external",
                    "uplink / floating IPs; checking it is itself an answer");
  net_fields(page, EXTERNAL);
  page.text_field(ExternalReserved, "Reserved addrs");
  // These ids must differ from InfraStart and InfraEnd above. The focus is found by id, so a
  // shared one would put the arrow on two lines.
  page.text_field(ExternalInfraStart, "Infra start");
  page.text_field(ExternalInfraEnd, "Infra end");
  page.blank();

  page.text_field(Resolvers, "DNS resolvers");
  page.text_field(Ntp, "NTP servers");
}

void services_lines(ContentBuilder& page, const InterviewState& state) {
  page.heading("Which services should this datacenter run?",
               "Everything here is optional and off by default; each answer declares its section "
               "in the document.");
  // Only enabled is passed on, so a section that is declared but off looks the same here as one
  // that is absent.
  page.toggle_field(DorvaToggle, state.dorva.enabled, "dorva",
                    "S3-compatible object storage on the declared storage nodes");
  page.text_field(DorvaClusterName, "Cluster name");
  // The tolerance is optional, and a select has no placeholder, so the unset case needs a word of
  // its own.
  page.select_field(DorvaFaultTolerance, "Fault tolerance",
                    text_or(state.dorva_fault_tolerance, "unset"));
  page.blank();

  page.toggle_field(BooterToggle, state.booter.enabled, "booter",
                    "network-boot service: PXE, enrollment, platform images");
  page.text_field(BooterInstances, "Instances");
  page.select_field(PiSourceSelect, "PI source", text_or(state.pi_source, "none"));
  page.text_field(PiStamp, "PI stamp");
  // Bound to the stamp's field, not to the source above it, so the note never stands without the
  // field it explains.
  if (page.lists(PiStamp)) page.note("blank = latest; genesis stages this image onto the booter");
  page.blank();

  page.toggle_field(ClickhouseToggle, state.clickhouse.enabled, "clickhouse",
                    "local observability store for metrics consumers");
  page.blank();

  dns_lines(page, state);
}

// Needs no state, as both fields are text that the builder fetches by id.
void cluster_lines(ContentBuilder& page) {
  page.heading("Join an existing cluster",
               "A reference-form document: rendezvous plus the cluster's expected fingerprint "
               "words. A reference can never perform genesis, so this file is harmless to re-run "
               "anywhere. The node's own section is authored ad-hoc at the gate, seeded from its "
               "facts.");
  page.text_field(RendezvousField, "Rendezvous");
  page.text_field(ExpectedWords, "Expected words");
  page.blank();

  page.note(
      "The fingerprint is shown by the cluster UI and by export; matching words on the console is "
      "the node-trusts-cluster half of the pairing gate.");
}

}  // namespace corvel::config::tui
