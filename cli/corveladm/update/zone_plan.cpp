/*
 * Plans moving a host's zones onto a new image by describing the wanted image and zones as
 * resources and asking the host what would change. A plan with nothing to do becomes a skip with a
 * reason; otherwise the action carries both the resources and the planned changes, to be applied
 * later. Lookup failures pass up to the caller instead of being read as an absent zone. The
 * control-plane zone goes through the same single-image planning as other zones.
 */
#include "corveladm/update/zone_plan.hpp"

#include <algorithm>

#include "corveladm/update/founder_pivot.hpp"
#include "host-resources/resources/pelvo.hpp"
#include "host-resources/resources/zone.hpp"

namespace corveladm::update {
namespace {

namespace hr = host_resources::resources;
using hr::zone::DataFormatGate;
using hr::zone::ZoneResource;

constexpr std::string_view DATA_VERSION_FILE = "/data/version";

// Matches by prefix, so the founder corvel-fdb0 and its replacement corvel-fdb1 both count.
bool is_fdb_alias(std::string_view alias) {
  return alias.size() >= 10 && alias.starts_with("corvel-fdb");
}

ZoneResource zone_resource(const std::string& alias, const Uuid& zone,
                           const channel::ImageEntry& entry, const Host& host) {
  ZoneResource resource(alias,
                        record::Value(record::Object{{"uuid", zone.to_string()},
                                                     {"image_uuid", entry.uuid.to_string()}}),
                        host);
  resource.best_effort = false;
  return resource;
}

// One changed set is enough to make the whole plan worth applying.
bool has_changes(const std::vector<ChangeSet>& sets) {
  return std::ranges::any_of(sets, &ChangeSet::has_changes);
}

}  // namespace

Result<> refuse_unfinished_founder_pivot(const RealHost& host) {
  // Adapts the live host to the lookup-based check. The lambda holds the host by reference, so it
  // must not outlive this call.
  return refuse_unfinished_founder_pivot(
      [&](std::string_view alias) { return host.zone_lookup(alias); });
}

// Tries the alias itself first and its founder replacement second. On a host where corvel-fdb0 is
// gone and corvel-fdb1 exists, asking for corvel-fdb0 returns corvel-fdb1 with its own uuid, so
// callers must go on with the returned alias.
Result<std::optional<std::pair<std::string, Uuid>>> find_zone(const RealHost& host,
                                                              std::string_view alias) {
  using Found = std::optional<std::pair<std::string, Uuid>>;
  if (const auto uuid = TRY(host.zone_lookup(alias))) return Found{{std::string(alias), *uuid}};
  const auto replacement = founder_replacement(alias);
  if (!replacement) return Found{};
  if (const auto uuid = TRY(host.zone_lookup(*replacement))) {
    return Found{{std::string(*replacement), *uuid}};
  }
  return Found{};
}

Result<Action> plan_image(const Images& images, std::string_view image, std::string_view zone,
                          std::string_view source, const Host& host) {
  // Checked before the host is asked anything, so a source without the image gives a skip even on
  // a host whose lookups would fail.
  const auto entry = images.find(std::string(image));
  if (entry == images.end()) return Action::skip(fmt::format("{} not in {}; skip", image, source));
  // Has to come before find_zone, which prefers the founder: with both zones present it would pick
  // the one the pivot retires.
  if (founder_replacement(zone)) TRY(refuse_unfinished_founder_pivot(*host));

  const auto found = TRY(find_zone(*host, zone));
  if (!found) return Action::skip(fmt::format("zone {} not provisioned; skip", zone));
  const auto& [alias, uuid] = *found;

  auto resource = zone_resource(alias, uuid, entry->second, host);
  // Tests the alias that was found, not the one requested. The FoundationDB gate sets just a
  // minimum readable format, unlike the Dorvad gate below.
  if (is_fdb_alias(alias)) {
    resource.data_format_gate = DataFormatGate{.file = std::string(DATA_VERSION_FILE),
                                               .min = entry->second.data_format_min_read};
  }
  host_resources::setup::Setup setup;
  // The image joins the group ahead of the zone that refers to it by uuid.
  setup.root.add(hr::group::ResourceGroup(std::string(image))
                     .add(hr::ImageResource(std::string(image), entry->second, host))
                     .add(std::move(resource)));
  auto changes = TRY(setup.plan_changes(false));
  const auto& platform = entry->second;
  if (!has_changes(changes)) {
    return Action::skip(
        fmt::format("already on image {} (stamp {})", platform.uuid, platform.stamp));
  }
  return Action(action::HostResources{
      .setup = std::move(setup),
      .changes = std::move(changes),
      .done = fmt::format("reprovisioned -> {} (stamp {})", platform.uuid, platform.stamp),
  });
}

// Plans all the Dorvad zones it finds as one group sharing a single image resource, so they end up
// in one action.
Result<Action> plan_dorvad(const Images& images, std::string_view source, const Host& host) {
  const auto found = images.find(std::string(PLATFORM_IMAGE));
  if (found == images.end()) {
    return Action::skip(fmt::format("{} not in {}; skip", PLATFORM_IMAGE, source));
  }
  const auto& entry = found->second;
  const auto contract = entry.role_data_formats.find("dorvad");
  // A missing image is a skip, but an image without the contract is an error: there would be no
  // format range to gate the zones on. Both this and the validation come before the zone search,
  // so they fail even on a host without Dorvad zones.
  if (contract == entry.role_data_formats.end()) {
    return fail(
        "corvel-platform image {} has no `role_data_formats.dorvad` contract; refusing automated "
        "Dorvad update",
        entry.uuid);
  }
  TRY(contract->second.validate().context("invalid `role_data_formats.dorvad` contract"));

  std::vector<std::pair<std::string, Uuid>> zones;
  // Counts up from corvel-dorvad0 and stops at the first absent number, so the aliases must run
  // without a gap.
  for (size_t n = 0;; ++n) {
    auto alias = fmt::format("corvel-dorvad{}", n);
    const auto uuid = TRY(host->zone_lookup(alias));
    if (!uuid) break;
    zones.emplace_back(std::move(alias), *uuid);
  }
  // The unnumbered alias is tried just when no numbered zone was found; the two forms are not
  // mixed.
  if (zones.empty()) {
    if (const auto uuid = TRY(host->zone_lookup("corvel-dorvad"))) {
      zones.emplace_back("corvel-dorvad", *uuid);
    }
  }
  if (zones.empty()) return Action::skip("no dorvad zones provisioned; skip");

  hr::group::ResourceGroup group{std::string(PLATFORM_IMAGE)};
  group.add(hr::ImageResource(std::string(PLATFORM_IMAGE), entry, host));
  for (const auto& [alias, uuid] : zones) {
    auto resource = zone_resource(alias, uuid, entry, host);
    // The gate spans from the oldest format the image can read to the version it writes in the
    // contract, and is marked required.
    resource.data_format_gate = DataFormatGate{.file = std::string(DATA_VERSION_FILE),
                                               .min = contract->second.min_read,
                                               .max = contract->second.version,
                                               .required = true};
    group.add(std::move(resource));
  }
  host_resources::setup::Setup setup;
  setup.root.add(std::move(group));
  auto changes = TRY(setup.plan_changes(false));
  if (!has_changes(changes)) {
    return Action::skip(fmt::format("all {} dorvad zone(s) already on image {} (stamp {})",
                                    zones.size(), entry.uuid, entry.stamp));
  }
  return Action(action::HostResources{
      .setup = std::move(setup),
      .changes = std::move(changes),
      .done = fmt::format("reprovisioned {} dorvad zone(s) -> {} (stamp {})", zones.size(),
                          entry.uuid, entry.stamp),
  });
}

Result<std::optional<LocalControlPlane>> LocalControlPlane::find(const Images& images,
                                                                 const Host& host) {
  // Run ahead of find_zone so that an unfinished pivot is an error rather than a choice between
  // two zones.
  TRY(refuse_unfinished_founder_pivot(*host));
  auto found = TRY(find_zone(*host, FOUNDER_CORVELD));
  if (!found) return std::optional<LocalControlPlane>();
  // A skip from here still yields a value, so a caller can tell "already current" from "no such
  // zone".
  auto action = TRY(plan_image(images, PLATFORM_IMAGE, FOUNDER_CORVELD, "channel", host));
  return std::optional<LocalControlPlane>(LocalControlPlane{
      .zone = std::move(found->first),
      .action = std::move(action),
      .uuid = found->second,
  });
}

// Callable on an rvalue only, since it moves the action out: a plan is applied once.
Result<> LocalControlPlane::apply(Clock& clock) && {
  TRY(std::move(action).apply(zone, clock));
  return {};
}

}  // namespace corveladm::update
