/*
 * Loads the images and agents for an update from a local folder or from a verified channel
 * manifest, in one common shape. A folder wins over the channel options, and leaving `channel_url`
 * unset is what marks the result as local. `platform_entry` then looks up the platform image in
 * whichever source was loaded.
 */
#include "corveladm/update/source.hpp"

#include "corveladm/release/channel.hpp"
#include "corveladm/release/local_dir.hpp"

namespace corveladm::update {

Result<UpdateSource> load_source(const UpdateOpts& opts, bool with_agents) {
  if (opts.image_dir) {
    UpdateSource source{.label = "--image-dir"};
    source.images = TRY(release::load_local_images(*opts.image_dir));
    if (with_agents) source.agents = TRY(release::load_local_agents(*opts.image_dir));
    return source;
  }
  auto url = TRY(
      release::resolve_channel_url(opts.channel_url, opts.channel, std::nullopt, opts.revision));
  // `with_agents` has no effect on this path, since the manifest carries images and agents
  // together.
  auto manifest = TRY(release::fetch_and_verify_channel_trusted(url, opts.trusted_keys));
  return UpdateSource{
      .images = std::move(manifest.images),
      .agents = std::move(manifest.agents),
      .label = "channel",
      .channel_url = std::move(url),
  };
}

Result<channel::ImageEntry> platform_entry(const UpdateSource& source) {
  const auto found = source.images.find(std::string(PLATFORM_IMAGE));
  if (found == source.images.end()) {
    return fail("corvel-platform image is not present in the selected update source");
  }
  return found->second;
}

}  // namespace corveladm::update
