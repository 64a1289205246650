/*
 * Turns component names into what an update acts on, and answers which kind of update a list of
 * names asks for. The `requests_` questions go through `resolve` and its table, whereas the fleet
 * scope is decided by a separate list of names. The two differ: "agents" and "control-plane"
 * belong to the fleet list, but `resolve` does not know them.
 */
#include "corveladm/update/components.hpp"

#include <algorithm>
#include <ranges>

#include "corvel-base/text.hpp"

namespace corveladm::update {
namespace {

struct Name {
  std::string_view name;
  Component component;
};

using component::Agent;
using component::Zone;

constexpr Zone corveld{PLATFORM_IMAGE, FOUNDER_CORVELD};
constexpr Zone booter{PLATFORM_IMAGE, "corvel-booter0"};
constexpr Zone portal{PLATFORM_IMAGE, "corvel-portal0"};
constexpr Zone dnsedge{PLATFORM_IMAGE, "corvel-dnsedge0"};
constexpr Zone clickhouse{PLATFORM_IMAGE, "corvel-clickhouse"};

// Several spellings may lead to one component: "ui", "adminui" and "admin-backend" all mean the
// corveld zone.
const Name NAMES[] = {
    {"corveladm", component::SelfUpdate{}},
    {"agent", Agent{"corvelagent"}},
    {"corvelagent", Agent{"corvelagent"}},
    {"vivevozavo", Agent{"vivevozavo"}},
    {"ui", corveld},
    {"corveld", corveld},
    {"adminui", corveld},
    {"admin-backend", corveld},
    {"booter", booter},
    {"corvel-booter", booter},
    {"corvel-booter0", booter},
    {"portal", portal},
    {"corvel-portal", portal},
    {"corvel-portal0", portal},
    {"dnsedge", dnsedge},
    {"corvel-dnsedge", dnsedge},
    {"corvel-dnsedge0", dnsedge},
    {"clickhouse", clickhouse},
    {"corvel-clickhouse", clickhouse},
    {"dorvad", component::Dorvad{}},
    {"corvel-dorvad", component::Dorvad{}},
    {"fdb", component::Fdb{}},
    {"corvel-fdb", component::Fdb{}},
    {"corvel-fdb0", component::Fdb{}},
};

/// The names of the whole-fleet update, beside "corveladm", which goes with them.
constexpr std::string_view FLEET_NAMES[] = {"corveld", "adminui", "control-plane", "agents"};

template <class Wanted>
bool names_any(const UpdateOpts& opts, Wanted wanted) {
  // `all` answers yes before any name is looked at. Without it an empty list answers no, although
  // `names_fleet_scope` reads an empty list as the whole fleet.
  if (opts.all) return true;
  return std::ranges::any_of(opts.components, [&](const std::string& name) {
    // A name that does not resolve is passed over here, not reported.
    const auto found = resolve(name);
    return found && wanted(*found);
  });
}

bool is_fdb(const Component& c) {
  return std::holds_alternative<component::Fdb>(c);
}

}  // namespace

std::string_view UpdateOpts::mode() const {
  if (check) return "check";
  if (dry_run) return "dry-run";
  return "apply";
}

std::optional<Component> resolve(std::string_view name) {
  for (const auto& entry : NAMES) {
    if (entry.name == name) return entry.component;
  }
  return std::nullopt;
}

bool requests_fdb(const UpdateOpts& opts) {
  return names_any(opts, is_fdb);
}

bool requests_dorvad(const UpdateOpts& opts) {
  return names_any(opts,
                   [](const Component& c) { return std::holds_alternative<component::Dorvad>(c); });
}

bool requests_founder_pivot_role(const UpdateOpts& opts) {
  return names_any(opts, [](const Component& c) {
    // The zones share one platform image, so the alias is what tells them apart.
    const auto* zone = std::get_if<Zone>(&c);
    return is_fdb(c) || (zone && zone->alias == FOUNDER_CORVELD);
  });
}

// Only the plural "agents" counts; "agent" and "corvelagent" name the component on its own.
bool agents_off_channel(const std::vector<std::string>& components, bool off_channel) {
  return off_channel && std::ranges::find(components, "agents") != components.end();
}

// For example, {"corveld", "corveladm"} gives true, {"corveladm"} alone or {"fdb", "booter"} gives
// false, and {"corveld", "fdb"} fails with "fdb" in its message.
Result<bool> names_fleet_scope(const std::vector<std::string>& components) {
  if (components.empty()) return true;
  const auto fleet = [](const std::string& name) {
    return std::ranges::find(FLEET_NAMES, name) != std::end(FLEET_NAMES);
  };
  if (!std::ranges::any_of(components, fleet)) return false;
  std::vector<std::string_view> others;
  for (const auto& name : components) {
    // "corveladm" may go with a fleet update but does not make one, so it is neither in the fleet
    // list nor refused.
    if (!fleet(name) && name != "corveladm") others.push_back(name);
  }
  if (others.empty()) return true;
  return fail("{} update host-locally; run them separately from corveladm, corveld and agents",
              join(others, ", "));
}

// Expects a zone's alias, not a component name: "corvel-corveld" has a replacement, while
// "corveld" gives nothing.
std::optional<std::string_view> founder_replacement(std::string_view alias) {
  if (alias == FOUNDER_FDB) return "corvel-fdb1";
  if (alias == FOUNDER_CORVELD) return "corvel-corveld1";
  return std::nullopt;
}

}  // namespace corveladm::update
