/*
 * Polls the boot services for their channel copies and holds an update back until all of them
 * match the wanted revision or agent. The list from `mirrors_of` feeds `wait_for_mirrors`, which
 * asks `status_of` about one mirror after another and sleeps between passes. The status text is
 * both what gets printed and what decides whether a mirror is still pending.
 */
#include "corveladm/update/mirror_wait.hpp"

#include <map>

#include "corvel-base/text.hpp"
#include "corvel-channel/names.hpp"
#include "corvel-cli-core/print.hpp"
#include "corveladm/update/fleet_plan.hpp"

namespace corveladm::fleet_update {
namespace {

constexpr std::string_view AT_TARGET = "at target";

std::string status_of(const Mirror& mirror, const std::optional<std::string>& revision,
                      const std::optional<std::string>& target_agent, const Fetch& fetch) {
  const auto body = fetch(channel::booter_channel_url(mirror.address));
  // A body that does not parse gets the same status as a failed GET, so either keeps the mirror
  // pending and is retried on the next pass.
  if (!body) return "not answering";
  const auto manifest = channel::parse_channel(*body);
  if (!manifest) return "not answering";
  if (mirror_at_target(*manifest, revision, target_agent)) return std::string(AT_TARGET);
  return fmt::format("at {}", manifest->revision.value_or("an unsealed revision"));
}

}  // namespace

std::vector<Mirror> mirrors_of(const release::FleetState& fleet) {
  std::vector<Mirror> mirrors;
  for (const auto& zone : fleet.booter_zones) {
    if (zone.control_ip) mirrors.push_back({zone.alias, *zone.control_ip});
  }
  return mirrors;
}

Result<> wait_for_mirrors(const std::vector<Mirror>& mirrors,
                          const std::optional<std::string>& revision,
                          const std::optional<std::string>& target_agent, const Fetch& fetch,
                          Clock& clock) {
  if (mirrors.empty()) {
    return fail("no active boot service with an address; nodes have no mirror to update from");
  }
  const auto start = clock.monotonic();
  std::map<std::string, std::string> printed;
  // These views point into the names in `mirrors`, which outlives the loop.
  std::vector<std::string_view> pending;
  for (;;) {
    pending.clear();
    for (const auto& mirror : mirrors) {
      auto status = status_of(mirror, revision, target_agent, fetch);
      if (status != AT_TARGET) pending.push_back(mirror.name);
      // A first lookup creates an empty string, which no status equals, so the first status is
      // printed too.
      auto& last = printed[mirror.name];
      if (last != status) {
        println("  mirror {}: {}", mirror.name, status);
        last = std::move(status);
      }
    }
    if (pending.empty()) return {};
    // Tested after a whole pass, so mirrors that arrive by the last pass still count. With instant
    // fetches the passes run at 0s, 5s and so on up to 600s.
    if (clock.monotonic() - start >= MIRROR_PATIENCE) break;
    clock.sleep(MIRROR_POLL);
  }
  return fail("boot service mirrors did not reach the target within {}s: {}",
              std::chrono::duration_cast<std::chrono::seconds>(MIRROR_PATIENCE).count(),
              join(pending, ", "));
}

}  // namespace corveladm::fleet_update
