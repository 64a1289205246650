// Zone images in the host's image store, kept by the image tool `pelvo`.
//
// Converging installs an image the plan needs. Tearing down removes the images that the zones
// torn down just before used: an ordinary image resource reads only the set planned right before
// it, which in a group torn down in reverse is the zone after it; one made by `destroy_for_zones`
// reads the sets of the zones it names.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "corvel-base/uuid.hpp"
#include "corvel-channel/types.hpp"
#include "host-resources/resource.hpp"

namespace host_resources::resources {

using change::ChangeSet;
using corvel::Result;
using corvel::Uuid;
using corvel::channel::ImageEntry;

class Pelvo {
 public:
  virtual ~Pelvo() = default;
  virtual Result<bool> image_installed(const Uuid& uuid) const = 0;
  /// Does nothing when the image is installed already.
  virtual Result<> image_install(std::string_view name, const ImageEntry& entry) const = 0;
  virtual Result<> image_uninstall(const Uuid& uuid) const = 0;
};

/// The images that the zone sets in `prior` record ("image_uuid"), in byte order.
std::set<Uuid> image_uuids_from_prior(std::span<const ChangeSet> prior,
                                      const std::vector<std::string>& zones);

class ImageResource : public resource::Resource {
 public:
  ImageResource(std::string name, std::optional<ImageEntry> entry,
                std::shared_ptr<const Pelvo> host, std::vector<std::string> zones = {})
      : name(std::move(name)),
        zones(std::move(zones)),
        entry(std::move(entry)),
        host(std::move(host)) {}

  /// Only torn down, after the zones with these aliases.
  static ImageResource destroy_for_zones(std::shared_ptr<const Pelvo> host, std::string name,
                                         std::vector<std::string> zones);

  std::string name;
  std::vector<std::string> zones;
  std::optional<ImageEntry> entry;
  std::shared_ptr<const Pelvo> host;

  std::string_view id() const override { return name; }
  Result<std::vector<ChangeSet>> plan(bool teardown, bool apply,
                                      std::span<const ChangeSet> prior) const override;
};

}  // namespace host_resources::resources
