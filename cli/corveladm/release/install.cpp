/*
 * Puts one component of a channel onto this host, and prints what a channel offers or has sealed.
 * Installing checks the name and the stamp before it opens the host, so a refusal there leaves the
 * host untouched. The listing takes the opposite view of a host that cannot be opened: it goes on
 * and shows no image as installed.
 */
#include "corveladm/release/install.hpp"

#include <ranges>

#include "corvel-base/host_gate.hpp"
#include "corvel-cli-core/print.hpp"
#include "corveladm/release/channel.hpp"
#include "host-resources/live/real_host.hpp"
#include "host-resources/resources/standard_groups.hpp"
#include "host-resources/setup.hpp"

namespace corveladm::release {
namespace {

namespace hr = host_resources::resources;

Result<> check_stamp(const std::string& advertised, const std::optional<std::string>& wanted) {
  // The stamp is compared and never used to look anything up, so asking for another one cannot
  // fetch it.
  if (!wanted || *wanted == advertised) return {};
  return fail(
      "channel currently points at stamp `{}` but --stamp asked for `{}`. Either drop --stamp (to "
      "take whatever the channel points at now) or republish/promote the desired stamp into the "
      "channel first.",
      advertised, *wanted);
}

}  // namespace

std::optional<std::vector<std::string>> agent_smf_restart_on(std::string_view agent) {
  if (agent != "corvelagent") return std::nullopt;
  // For "corvelagent" this is the single key "bundle:corvelagent"; other agents get nothing, and
  // the agent group is built with that.
  return std::vector{fmt::format("bundle:{}", agent)};
}

Result<> install_component(const channel::ChannelManifest& manifest,
                           const std::string& manifest_url, const std::string& name,
                           const std::optional<std::string>& stamp) {
  // Images first: a name that is both is the image's.
  const auto image = manifest.images.find(name);
  // Both lookups are made once, and their iterators serve the stamp check and the install below.
  const auto agent = manifest.agents.find(name);
  if (image != manifest.images.end()) {
    TRY(check_stamp(image->second.stamp, stamp));
  } else if (agent != manifest.agents.end()) {
    TRY(check_stamp(agent->second.stamp, stamp));
  } else {
    return fail(
        "no image or agent named `{}` in channel {}. try `corveladm install --list` to see what "
        "is available.",
        name, manifest_url);
  }

  const auto host = std::make_shared<hr::RealHost>(TRY(open_host()));
  host_resources::setup::Setup setup;
  // Must choose in the same order as the check above. In the other branch `agent` can be
  // dereferenced only because a name found in neither map has already returned.
  if (image != manifest.images.end()) {
    setup.root.add(hr::ImageResource(name, image->second, host));
  } else {
    setup.root.add(hr::group::agent_group(host, name, agent->second, agent_smf_restart_on(name)));
  }
  TRY(setup.apply(true));
  return {};
}
Result<> print_channel_listing(const channel::ChannelManifest& manifest) {
  println("channel:    {}", manifest.channel);
  println("updated_at: {}", manifest.updated_at.to_display());
  println();
  println("=== images ===");
  // Opened once for all images, with the failure kept and not returned, so that the listing still
  // prints in full.
  const auto gate = corvel::open_host();
  for (const auto& [name, image] : manifest.images) {
    const auto installed =
        gate ? hr::RealHost(*gate).image_installed(image.uuid) : Result<bool>(false);
    // A failed lookup looks the same as an image that is absent: no mark.
    println("  {:<24}  stamp={}  uuid={}  {}", name, image.stamp, image.uuid,
            installed && *installed ? "[installed]" : "");
  }
  println();
  println("=== agents ===");
  for (const auto& [name, agent] : manifest.agents) {
    const auto version = hr::installed_version(name);
    std::string status;
    // With "a1" installed and "b2" in the channel this prints "[installed a1]". Only equal stamps
    // lead to the question of a due restart, and an agent with no installed version gets an empty
    // status.
    if (version && *version != agent.stamp)
      status = fmt::format("[installed {}]", *version);
    else if (version)
      status = hr::restart_due(name) ? "[installed, restart due]" : "[installed, current]";
    println("  {:<24}  stamp={}  {}", name, agent.stamp, status);
  }
  println();
  println("=== corveladm ===");
  for (const auto& [target, cli] : manifest.corveladm) {
    println("  {:<32}  stamp={}", target, cli.stamp);
  }
  return {};
}

Result<> list_revisions(const std::string& manifest_url) {
  // The index is required, so its failure ends the command. The manifest only supplies the mark,
  // and when it cannot be read the revisions are still listed.
  const auto index = TRY(fetch_and_verify_index(revision_index_url(manifest_url)));
  const auto manifest = fetch_and_verify_channel(manifest_url);
  const auto current = manifest ? manifest->revision : std::nullopt;

  println("channel: {}", index.channel);
  if (current) println("current: {}", *current);
  println();
  println("=== revisions (newest first) ===");
  for (const auto& ref : index.revisions | std::views::reverse) {
    // An empty `current` equals no revision, so no line is marked then.
    println("  {}  sealed={}  by={}{}", ref.revision, ref.published_at.to_display(), ref.publisher,
            current == ref.revision ? "  <- current" : "");
  }
  return {};
}

}  // namespace corveladm::release
