/*
 * Assembles the manifest of one image as a record value, mixing the caller's facts with constants
 * shared by every image built here. It checks nothing: input text goes in as given. The nested
 * objects are built first and then placed in the outer one.
 */
#include "nocloud-import/manifest.hpp"

namespace corvel::nocloud::manifest {
namespace {

using record::Array;
using record::Object;
using record::Value;

/// The line of platform releases, and the first build of it that boots these images.
constexpr std::string_view MIN_PLATFORM_LINE = "7.0";
constexpr std::string_view MIN_PLATFORM_BUILD = "20260306T044811Z";

}  // namespace

Value build(const ManifestInput& input) {
  const Object file{
      {"compression", "gzip"},
      {"sha1", input.sha1},
      {"size", Value::natural(input.size)},
  };
  const Object network{{"description", "public"}, {"name", "net0"}};
  // The minimum platform is an object keyed by the release line, so the line is the member's name
  // and the build its value.
  const Object requirements{
      {"bootrom", "uefi"},
      {"brand", "bhyve"},
      {"min_platform", Object{{std::string(MIN_PLATFORM_LINE), MIN_PLATFORM_BUILD}}},
      {"networks", Array{network}},
      {"ssh_key", input.ssh_key},
  };
  const Object tags{{"org.vesprix:cloudinit_datasource", "nocloud"}, {"role", "os"}};
  // Keys are written in byte order, so a new member has to go in its sorted place, as "disabled"
  // stands before "disk_driver".
  return Object{
      {"cpu_type", "host"},
      {"description", input.description},
      {"disabled", false},
      {"disk_driver", "virtio"},
      {"files", Array{file}},
      {"homepage", input.homepage},
      {"image_size", Value::natural(input.image_size)},
      {"name", input.name},
      {"nic_driver", "virtio"},
      {"os", input.os},
      {"owner", "00000000-0000-0000-0000-000000000000"},
      {"public", true},
      {"published_at", input.published_at},
      {"requirements", requirements},
      {"state", "active"},
      {"tags", tags},
      {"type", "zvol"},
      {"uuid", input.uuid.to_string()},
      {"v", Value::natural(2)},
      {"version", input.version},
  };
}

}  // namespace corvel::nocloud::manifest
