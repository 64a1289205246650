/*
 * Moves a select or toggle by one choice, with the choices spelled out in each case. cycle sends
 * profile fields to cycle_profile_field and handles the document-wide ones itself; both rely on
 * advance for lists, while plain toggles flip and ignore the direction. Changes that would leave
 * other answers inconsistent adjust them in the same step: the mode swaps profile lists, fault
 * tolerance can clear the seat override, and switching a network off drops its bindings.
 */
#include "corvel-config-tui/app/cycle.hpp"

#include <algorithm>

#include "corvel-config-tui/document/derived.hpp"
#include "corvel-config-tui/model/machine.hpp"
#include "corvel-config-tui/model/readings.hpp"

namespace corvel::config::tui {
namespace {

using enum Field;

// T is deduced from value alone, thanks to type_identity_t, so a braced list such as {nullopt,
// Mirror} converts to the type of the field. The list must not be empty, since a value that is not
// found takes choices[0] in either direction.
template <class T>
void advance(T& value, const std::vector<std::type_identity_t<T>>& choices, bool forward) {
  size_t count = choices.size();
  size_t at = std::ranges::find(choices, value) - choices.begin();
  // Adding count - 1 steps back without going below zero in unsigned arithmetic. With three
  // choices, backward from 0 gives (0 + 2) % 3 = 2 and forward from 2 gives 3 % 3 = 0.
  value = choices[at == count ? 0 : (at + (forward ? 1 : count - 1)) % count];
}

void cycle_mode(InterviewState& state, bool forward) {
  bool was_standalone = state.mode == Mode::Standalone;
  advance(state.mode, {Mode::Genesis, Mode::Join, Mode::Standalone}, forward);

  // The swap happens only on entering or leaving standalone, so each side gets back the profiles
  // it had. Going from Genesis to Join keeps the list in place.
  if (was_standalone != (state.mode == Mode::Standalone)) {
    std::swap(state.profiles, state.stashed_profiles);
  }
  // The stash can be empty at the first crossing, and a first choice of mode can find no profiles,
  // so a default is put in: three compute nodes for Genesis, a lone node otherwise.
  if (state.profiles.empty()) {
    state.profiles = {state.mode == Mode::Genesis ? Profile("compute", 3, Eligibility::Compute)
                                                  : Profile::lone_node()};
  }
}

void cycle_fault_tolerance(InterviewState& state, bool forward) {
  using enum FaultTolerance;
  advance(state.fault_tolerance, {None, OneNode, TwoNode}, forward);
  state.control_plane_declared = true;
  // Text that is empty or not a number counts as 0. If the new floor were 5, an override of 3
  // would be cleared and one of 5 kept.
  if (js_int(state.seats_override).value_or(0) < seat_floor(state.fault_tolerance)) {
    state.seats_override.clear();
  }
}

void cycle_layout(std::optional<PoolLayout>& layout, bool forward) {
  using enum PoolLayout;
  // Unset is a choice of its own, so backward from unset wraps to Stripe.
  advance(layout, {std::nullopt, Mirror, Raidz1, Raidz2, Raidz3, Stripe}, forward);
}

// Offers unset, one binding for each bindable MAC, then an aggregate of the links that are up: two
// MACs make four choices. Without a slot for this machine nothing changes; with one, the facts are
// taken to be present.
void cycle_binding(InterviewState& state, NetIndex network, bool forward) {
  auto slot = this_machine_slot(state);
  if (!slot) return;

  std::vector<std::optional<NicBinding>> choices = {std::nullopt};
  for (const auto& mac : bindable_macs(state.facts->facts))
    choices.push_back(NicBinding{.mac = mac});
  choices.push_back(NicBinding{.aggregate = AggregateSpec{.select = NicSelector{LinkState::Up}}});

  auto& profile = state.profiles[slot->profile_index];
  const NicBinding* current = profile.binding(slot->node_index, NETWORK_NAMES[network]);
  // A copy is advanced and handed back through set_binding, because a missing binding has to take
  // part as the unset choice. A binding in some other form is not in the list, so one press makes
  // it unset.
  auto binding = current ? std::optional(*current) : std::nullopt;
  advance(binding, choices, forward);
  profile.set_binding(slot->node_index, NETWORK_NAMES[network], binding);
}

// Without facts unset is the only choice, so any press clears a loaded NIC.
void cycle_external_nic(InterviewState& state, bool forward) {
  std::vector<std::optional<std::string>> choices = {std::nullopt};
  if (state.facts) std::ranges::copy(bindable_macs(state.facts->facts), back_inserter(choices));
  advance(state.external_nic, choices, forward);
}

/// A binding to a network that is not declared would be an error of the document.
void toggle_network(InterviewState& state, bool& enabled, NetIndex network) {
  enabled = !enabled;
  // Switching on restores nothing: bindings cleared at an earlier switch-off have to be chosen
  // again.
  if (enabled) return;
  for (auto& profile : state.profiles) profile.clear_bindings(NETWORK_NAMES[network]);
}

void cycle_profile_field(InterviewState& state, FieldId id, bool forward) {
  using enum AdminNicChoice;
  // The index is not checked, so the id must belong to a profile that still exists.
  auto& profile = state.profiles[id.index];
  switch (id.field) {
    case Purpose:
      return advance(profile.purpose, {Eligibility::Storage, Eligibility::Compute}, forward);
    case Layout:
      return cycle_layout(profile.layout, forward);
    case AdminNic:
      return advance(profile.admin_nic, {FastestClass, AnyLinkUp, CustomFloor}, forward);
    case MayHoldSeats:
      return profile.toggle_seats();
    case BindAdmin:
      return cycle_binding(state, ADMIN, forward);
    case BindUnderlay:
      return cycle_binding(state, UNDERLAY, forward);
    case BindExternal:
      return cycle_binding(state, EXTERNAL, forward);
    default:
      return;
  }
}

}  // namespace

void cycle(InterviewState& state, FieldId id, bool forward) {
  if (id.is_of_profile()) return cycle_profile_field(state, id, forward);

  using enum FaultTolerance;
  using enum PiSourceName;
  switch (id.field) {
    case ModeSelect:
      return cycle_mode(state, forward);
    case FaultToleranceSelect:
      return cycle_fault_tolerance(state, forward);
    case StandaloneLayout:
      return cycle_layout(state.standalone_layout, forward);
    case ExternalNic:
      return cycle_external_nic(state, forward);
    case UnderlayToggle:
      return toggle_network(state, state.underlay_enabled, UNDERLAY);
    case ExternalToggle:
      return toggle_network(state, state.external_enabled, EXTERNAL);
    case DorvaToggle:
      return state.dorva.toggle();
    case BooterToggle:
      return state.booter.toggle();
    case ClickhouseToggle:
      return state.clickhouse.toggle();
    case AcmeToggle:
      return state.acme.toggle();
    case ExternalDnsToggle:
      return advance(state.external_dns_enabled, {false, true}, forward);
    case DorvaFaultTolerance:
      // Unset and None are separate stops here: the first leaves the answer out, the second
      // chooses a fault tolerance.
      return advance(state.dorva_fault_tolerance, {std::nullopt, None, OneNode, TwoNode}, forward);
    case PiSourceSelect:
      return advance(state.pi_source, {std::nullopt, ZezevudoRedad, Vesprix}, forward);
    case AcmeDirectorySelect:
      // The text itself is cycled, so a directory that is neither of the two becomes STAGING at
      // the first press.
      return advance(state.acme_directory.text,
                     {std::string(AcmeDirectory::STAGING), std::string(AcmeDirectory::PRODUCTION)},
                     forward);
    default:
      return;
  }
}

}  // namespace corvel::config::tui
