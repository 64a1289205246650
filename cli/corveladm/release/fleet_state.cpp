/*
 * Builds one picture of the fleet from the control plane's replies. Both listings are read to
 * their end, then approved nodes and active zones are sorted into lists, and the pins are read
 * last. A listing that fails ends the read with an error, while a failed health or pin request
 * only leaves its field empty. A node's status is loosely typed, so parts that are absent or of
 * another type are passed over.
 */
#include "corveladm/release/fleet_state.hpp"

#include "corvel-admin-client/control.hpp"
#include "corvel-admin-client/core.hpp"
#include "corvel-admin-client/hardware.hpp"

namespace corveladm::release {
namespace {

using store::InfraZoneKind;
using store::InfraZoneState;

// Takes a null pointer so that lookups can be chained: a missing parent, a missing member and a
// member that is no text all give nothing.
std::optional<std::string> text_at(const record::Value* value, std::string_view key) {
  const auto* member = value ? value->find(key) : nullptr;
  const auto text = member ? member->as_string() : std::nullopt;
  if (!text) return std::nullopt;
  return std::string(*text);
}

// A missing detail shows as "?": state "ok" without a stamp reads "ok ?", and no state at all
// reads "?".
std::string runtime_summary(const record::Value& runtime) {
  const auto state = text_at(&runtime, "state");
  if (!state) return "?";
  if (*state == "mismatch") return "mismatch: " + text_at(&runtime, "reason").value_or("?");
  if (*state == "ok") return "ok " + text_at(&runtime, "stamp").value_or("?");
  return *state;
}

/// Asks for pages until one has no cursor, or gives back the cursor it was asked with.
template <class Request, class Item>
Result<std::vector<Item>> every_page(const Request& request) {
  std::vector<Item> items;
  std::optional<std::string> cursor;
  for (;;) {
    // Each round copies the request, so the caller's own never carries a cursor.
    auto page = TRY(Request(request).page_token(cursor).send());
    std::move(page.items.begin(), page.items.end(), std::back_inserter(items));
    // Without the second test, a server that repeats the cursor would keep this loop going for
    // ever. The items of that page are already kept.
    if (!page.next_page || page.next_page == cursor) return items;
    cursor = std::move(page.next_page);
  }
}

}  // namespace

Node Node::from_view(const admin::CnView& view) {
  Node node{.hostname = view.hostname,
            .server_uuid = view.server_uuid,
            .last_seen = view.last_seen,
            .admin_ip = view.admin_ip};
  // A node that has never reported keeps its four listing fields, and the rest stay at their
  // defaults.
  if (!view.last_status) return node;
  const auto& status = *view.last_status;

  const auto* agent = status.find("agent");
  node.agent_stamp = text_at(agent, "stamp");
  if (const auto* api = agent ? agent->find("fleet_api") : nullptr; api && api->is_array()) {
    // The list is created before its elements are read, so an empty array stays distinct from an
    // agent that reports no list.
    auto& list = node.fleet_api.emplace();
    for (const auto& element : api->elements()) {
      if (const auto text = element.as_string()) list.emplace_back(*text);
    }
  }
  if (const auto* runtime = status.find("sandbox_runtime")) {
    node.sandbox_runtime = runtime_summary(*runtime);
    node.sandbox_release = text_at(runtime, "release");
  }
  const auto* admission = status.find("sandbox_admission");
  // Tests for presence alone: a value other than null counts, whatever it holds.
  node.sandbox_admission = admission && !admission->is_null();
  return node;
}

bool Node::online(Time now) const {
  // A node never seen is offline, and one whose last sighting lies after `now` is online, as the
  // difference is negative.
  return last_seen && now - *last_seen < 300s;
}

std::optional<std::string> read_pin(const Client& client, std::string_view key) {
  const auto entry = client.config_view().key(std::string(key)).send();
  const auto text = entry ? entry->value.as_string() : std::nullopt;
  if (!text || text->empty()) return std::nullopt;
  return std::string(*text);
}

Result<FleetState> FleetState::read(const Client& client) {
  FleetState fleet;
  if (const auto health = client.health_view().send()) fleet.control_plane_build = health->build;

  const auto cns = TRY((every_page<admin::ops::CnList, admin::CnView>(client.cn_list())
                            .context("list compute nodes")));
  const auto zones =
      TRY((every_page<admin::ops::InfraZoneList, admin::InfraZone>(client.infra_zone_list())
               .context("list infrastructure zones")));

  for (const auto& cn : cns) {
    // Other nodes are dropped here, so a reference to one later fails as "no approved node".
    if (cn.state == admin::CnState::Approved) fleet.nodes.push_back(Node::from_view(cn));
  }
  for (const auto& zone : zones) {
    if (zone.state != InfraZoneState::Active) continue;
    if (zone.kind == InfraZoneKind::Corveld) {
      fleet.control_plane_zones.push_back(zone);
    } else if (zone.kind == InfraZoneKind::NatGateway) {
      fleet.gateway_zones.push_back(zone);
    } else {
      // A booter zone goes into both lists, so code that walks the two together meets it twice.
      if (zone.kind == InfraZoneKind::Booter) fleet.booter_zones.push_back(zone);
      fleet.other_zones.push_back(zone);
    }
  }

  fleet.gateway_pin = read_pin(client, GATEWAY_PIN_KEY);
  for (const auto& [key, image] : SANDBOX_PINS) {
    if (auto pin = read_pin(client, key)) fleet.sandbox_pins.emplace_back(key, std::move(*pin));
  }
  return fleet;
}

}  // namespace corveladm::release
