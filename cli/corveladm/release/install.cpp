#include "corveladm/release/install.hpp"

#include <ranges>

#include "corvel-cli-core/print.hpp"
#include "corveladm/release/channel.hpp"
#include "corveladm/release/host_state.hpp"

namespace corveladm::release {
Result<> print_channel_listing(const channel::ChannelManifest& manifest) {
  println("channel:    {}", manifest.channel);
  println("updated_at: {}", manifest.updated_at.to_display());
  println();
  println("=== images ===");
  for (const auto& [name, image] : manifest.images) {
    const auto installed = pelvo_image_installed(image.uuid);
    println("  {:<24}  stamp={}  uuid={}  {}", name, image.stamp, image.uuid,
            installed && *installed ? "[installed]" : "");
  }
  println();
  println("=== agents ===");
  for (const auto& [name, agent] : manifest.agents) {
    const auto version = TRY(agent_bundle_version(name));
    std::string status;
    if (version)
      status = *version == agent.stamp ? "[installed, current]"
                                       : fmt::format("[installed {}]", *version);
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
  const auto index = TRY(fetch_and_verify_index(revision_index_url(manifest_url)));
  const auto manifest = fetch_and_verify_channel(manifest_url);
  const auto current = manifest ? manifest->revision : std::nullopt;

  println("channel: {}", index.channel);
  if (current) println("current: {}", *current);
  println();
  println("=== revisions (newest first) ===");
  for (const auto& ref : index.revisions | std::views::reverse) {
    println("  {}  sealed={}  by={}{}", ref.revision, ref.published_at.to_display(), ref.publisher,
            current == ref.revision ? "  <- current" : "");
  }
  return {};
}

}  // namespace corveladm::release
