/*
 * Builds the two pages that describe machines: one for the node profiles of a cluster, one for a
 * standalone node. Both append to the ContentBuilder they are given, so the order of the calls is
 * the order on the page, and the state is only read. When machine facts are present, the same
 * inventory panel follows the heading on either page. The profile page also looks up which profile
 * and node this machine fills, and that slot decides where NIC bindings appear as fields and where
 * as a note.
 */
#include <algorithm>
#include <set>

#include "corvel-base/text.hpp"
#include "corvel-config-core/resolve/disks.hpp"
#include "corvel-config-tui/draw/pages.hpp"
#include "corvel-config-tui/model/machine.hpp"

namespace corvel::config::tui {
namespace {

using enum Field;

// The link state has three cases, and an unknown one adds no word. An empty optional is neither
// equal to true nor greater than 0, so the speed is read only when it is present and the link is
// up. A NIC that belongs to an aggregate turns the whole line gray.
Line nic_line(const NicFact& nic) {
  auto text = fmt::format("  {:<8} {}", nic.name, nic.mac.value_or("—"));
  if (nic.link_up) text += *nic.link_up ? "  up" : "  down";
  if (nic.link_up == true && nic.speed_mbps > 0u) text += "  " + speed_display(*nic.speed_mbps);
  if (nic.aggregated_into) text += fmt::format("  → {} (enslaved)", *nic.aggregated_into);
  return {{text, nic.aggregated_into ? GRAY : PLAIN}};
}

// The set drops duplicates and sorts, so its two ends are the smallest and the largest size.
// Integer division cuts sizes to whole gigabytes: disks of 960, 960 and 1920 GB give " × 960–1920
// GB". Disks of unknown size are passed over here, though the caller's disk count includes them.
// With no size known the result is empty, and the leading space goes with it.
std::string size_range(const std::vector<DiskFact>& disks) {
  std::set<uint64_t> sizes;
  for (const auto& disk : disks) {
    if (disk.size_bytes) sizes.insert(*disk.size_bytes / BYTES_PER_GB);
  }

  if (sizes.empty()) return "";
  if (sizes.size() == 1) return fmt::format(" × {} GB", *sizes.begin());
  return fmt::format(" × {}–{} GB", *sizes.begin(), *sizes.rbegin());
}

// The caller supplies the key hint, because the same keys fill different fields on the two pages.
void inventory_lines(ContentBuilder& page, const FactsContext& context, std::string_view keys) {
  const Facts& facts = context.facts;
  page.panel("this machine", context.source, BLUE);
  for (const auto& nic : facts.nics) page.push(nic_line(nic));

  if (const auto& disks = facts.disks; !disks.empty()) {
    page.push({{fmt::format("  disks: {}{} · ssd {} · removable {}", disks.size(),
                            size_range(disks), std::ranges::count(disks, true, &DiskFact::ssd),
                            std::ranges::count(disks, true, &DiskFact::removable))}});
  }
  if (facts.pool && facts.pool->name) {
    page.push({{fmt::format("  existing pool '{}' — adopt-only (D5)", *facts.pool->name), YELLOW}});
  }

  page.note("read-only — facts inform the session, never the document");
  page.note(keys);
  page.blank();
}

// Takes gigabytes and shows thousands of them with one decimal, so 7680 reads "7.7".
void capacity_lines(ContentBuilder& page, const zfs::Recommendation& pool, std::string_view unit) {
  page.why(fmt::format("{} Usable ≈ {:.1f} {}, tolerates {} disk failure(s).", pool.rationale,
                       pool.usable_gb / 1000, unit, pool.tolerates));
}

std::string_view admin_nic_label(AdminNicChoice choice) {
  switch (choice) {
    case AdminNicChoice::FastestClass:
      return "fastest class (default)";
    case AdminNicChoice::AnyLinkUp:
      return "any link-up NIC";
    case AdminNicChoice::CustomFloor:
      return "custom floor…";
  }
  // There is no default case, so a new choice needs its own label above: running on to here is
  // undefined behaviour.
  std::unreachable();
}

// Needs machine facts in the state and a slot that points at an existing profile, since both are
// used without a check. Node indexes count from 0 and are shown from 1.
void bind_fields(ContentBuilder& page, const InterviewState& state, Slot slot) {
  page.note(fmt::format("core's plan matches this machine to node {} — bind its NICs concretely:",
                        slot.node_index + 1));

  // Indexed by network, so the order here must agree with the values of ADMIN, UNDERLAY and
  // EXTERNAL.
  constexpr std::array FIELDS = {BindAdmin, BindUnderlay, BindExternal};
  for (NetIndex network : {ADMIN, UNDERLAY, EXTERNAL}) {
    const char* role = NETWORK_NAMES[network];
    const NicBinding* binding = state.profiles[slot.profile_index].binding(slot.node_index, role);
    page.select_field(
        {FIELDS[network], slot.profile_index}, fmt::format("Bind {}", role),
        binding ? binding_label(*binding, state.facts->facts) : "selector (profile default)");
  }
}

// Sums up in one line what a document sets for a single node. The id is listed even when with_nics
// is false, and a node with nothing to list gets no line at all.
void authored_note(ContentBuilder& page, size_t node, const NodeOverrides& own, bool with_nics) {
  std::vector<std::string> items;
  for (const auto& [role, binding] : own.nics) {
    if (with_nics) items.push_back(fmt::format("{} {}", role, binding_short(binding)));
  }
  if (own.id) items.push_back(fmt::format("id {}", *own.id));

  if (items.empty()) return;
  page.note(fmt::format("node {} carries authored bindings: {}", node + 1, join(items, "; ")));
}

void profile_lines(ContentBuilder& page, const InterviewState& state, size_t k,
                   std::optional<Slot> this_machine) {
  const Profile& profile = state.profiles[k];
  page.panel(profile.name, fmt::format("×{} {}", profile.qty_n(), profile.purpose),
             profile.is_storage() ? YELLOW : CYAN);
  page.text_field({Name, k}, "Name");
  page.text_field({Quantity, k}, "Quantity");
  page.select_field({Purpose, k}, "Purpose", wire_name(profile.purpose));
  page.text_field({NicSpeeds, k}, "NIC speeds (GbE)");
  page.text_field({DiskCount, k}, "Disks: count");
  page.text_field({DiskSize, k}, "Disk size", "GB");
  page.select_field({Layout, k}, "Pool layout", text_or(profile.layout, "auto"));
  page.text_field({Spares, k}, "Hot spares");
  page.select_field({AdminNic, k}, "Admin NIC", admin_nic_label(profile.admin_nic));
  page.text_field({NicFloor, k}, "NIC floor", "GbE minimum");

  // The slot is dereferenced on the strength of this test alone: the bind fields may be listed for
  // a profile only when this machine has been matched to one of its nodes.
  if (page.lists({BindAdmin, k})) bind_fields(page, state, *this_machine);
  // Overrides beyond the quantity are left out: with a quantity of 2, one for node index 2 stays
  // in the profile but is not shown. For the node that is this machine the NIC bindings are
  // omitted, as the fields above already show them. An empty slot differs from every Slot, so
  // without a match all bindings are listed.
  for (const auto& [node, own] : profile.overrides) {
    if (node < profile.qty_n()) authored_note(page, node, own, this_machine != Slot{k, node});
  }

  page.toggle_field({MayHoldSeats, k}, profile.may_hold_seats, "may hold control-plane seats");
  capacity_lines(page, profile.recommendation(), "TB/node");
  page.multiline_field(
      {Identities, k},
      "Pre-declared identities — one line per node: <server-uuid | MAC | serial> [hostname]");
  page.blank();
}

}  // namespace

void hardware_lines(ContentBuilder& page, const InterviewState& state) {
  page.heading("Hardware",
               "Describe a node once and set how many — profiles expand into per-node sections "
               "matched by selectors at install time. NIC speeds and disks are planning estimates: "
               "they shape the recommendation; the machine's measured facts win at the gate and "
               "are not written into the document.");
  if (state.facts) {
    inventory_lines(page, *state.facts,
                    "Ctrl+F fills the focused profile's estimates · Ctrl+U appends its identity");
  }

  // Looked up once for all profiles, so that at most one node on the page counts as this machine.
  auto this_machine = this_machine_slot(state);
  for (size_t k = 0; k < state.profiles.size(); ++k) profile_lines(page, state, k, this_machine);
  page.note(
      "Ctrl+P adds a compute profile · Ctrl+O object storage · Ctrl+X removes the focused one.");
  page.blank();

  page.text_field(FailureDomains, "Failure domains");
  page.note("comma-separated; nodes are spread round-robin");
}

void node_lines(ContentBuilder& page, const InterviewState& state) {
  page.heading("Standalone node",
               "One node section, no datacenter layer in either form. Hostname is optional — "
               "absent, the node's hostname is its server UUID.");
  if (state.facts) {
    inventory_lines(page, *state.facts, "Ctrl+F fills the disk fields from this inventory");
  }

  page.text_field(HostnameField, "Hostname");
  page.select_field(StandaloneLayout, "Pool layout", text_or(state.standalone_layout, "auto"));
  page.text_field(StandaloneDiskCount, "Disks: count");
  page.text_field(StandaloneDiskSize, "Disk size", "GB");

  // Choosing a NIC takes an inventory to choose from. Without facts, an address that is already
  // set is still shown, but as a note that cannot be edited.
  const auto& mac = state.external_nic;
  if (state.facts) {
    page.select_field(
        ExternalNic, "External NIC",
        mac ? binding_label({.mac = mac}, state.facts->facts) : "any link-up (default)");
  } else if (mac) {
    page.note(fmt::format("external NIC bound concretely (loaded): {}", *mac));
  }

  // The standalone estimate is worked out from the first profile, so with no profiles there is no
  // capacity line.
  if (!state.profiles.empty()) capacity_lines(page, state.recommendation(state.profiles[0]), "TB");
}

}  // namespace corvel::config::tui
