// The documents of a release channel: the manifest of one release, the index of its revisions, and
// the manifest of the tenants' command line.
//
// The readers check the shape and the schema version and nothing else. Verify the signature over
// the same bytes first (verify.hpp). `record::to_json_pretty` writes a manifest for publishing.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-http/url.hpp"
#include "corvel-record/described.hpp"

namespace corvel::channel {

/// The highest schema that the readers understand.
inline constexpr uint32_t CURRENT_SCHEMA = 1;

/// The fleet API versions that a component serves, and those it speaks to others.
struct FleetApiCompat {
  std::vector<std::string> serves;
  std::vector<std::string> speaks;

  bool serves_any(const std::vector<std::string>& versions) const;
  CORVEL_DESCRIBED;
};

/// The data format that a component writes, and the oldest that it still reads.
struct DataFormatContract {
  uint32_t version = 0;
  uint32_t min_read = 0;

  /// Fails with a `DataFormatError`. The readers do not call this.
  Result<> validate() const;
  CORVEL_DESCRIBED;
};

/// A zone image or a platform image.
struct ImageEntry {
  std::string stamp;
  Uuid uuid;
  http::Url manifest_url;
  http::Url content_url;
  std::string sha256;
  uint64_t size_bytes = 0;
  /// The lowest platform-image stamp that it runs on.
  std::optional<std::string> pi_min;
  uint32_t data_format_version = 0;
  uint32_t data_format_min_read = 0;
  std::map<std::string, DataFormatContract> role_data_formats;
  std::optional<FleetApiCompat> fleet_api;
  CORVEL_DESCRIBED;
};

/// The bundle of a node agent.
struct AgentEntry {
  std::string stamp;
  http::Url url;
  std::string sha256;
  uint64_t size_bytes = 0;
  std::optional<std::string> pi_min;
  std::optional<FleetApiCompat> fleet_api;
  CORVEL_DESCRIBED;
};

/// The program of a service, and where it runs.
struct ServiceEntry {
  std::string stamp;
  http::Url url;
  std::string sha256;
  uint64_t size_bytes = 0;
  std::string zone;
  std::string bin_path;
  std::string smf;
  std::optional<std::string> pi_min;
  CORVEL_DESCRIBED;
};

/// One build of a command-line program.
struct CliEntry {
  std::string stamp;
  http::Url url;
  std::string sha256;
  uint64_t size_bytes = 0;
  CORVEL_DESCRIBED;
};

struct ChannelManifest {
  std::string channel;
  uint32_t schema = CURRENT_SCHEMA;
  Time updated_at;
  std::string publisher;
  std::optional<std::string> revision;
  std::map<std::string, ImageEntry> images;
  std::map<std::string, AgentEntry> agents;
  std::map<std::string, ServiceEntry> services;
  /// By build target, such as "x86_64-unknown-illumos".
  std::map<std::string, CliEntry> corveladm;
  CORVEL_DESCRIBED;
};

struct RevisionRef {
  std::string revision;
  Time published_at;
  std::string publisher;
  std::optional<std::string> manifest_sha256;
  CORVEL_DESCRIBED;
};

struct RevisionIndex {
  std::string channel;
  uint32_t schema = CURRENT_SCHEMA;
  Time updated_at;
  std::vector<RevisionRef> revisions;
  CORVEL_DESCRIBED;
};

struct CliManifest {
  std::string channel;
  uint32_t schema = CURRENT_SCHEMA;
  Time updated_at;
  std::string publisher;
  std::string stamp;
  std::map<std::string, CliEntry> corvelctl;
  CORVEL_DESCRIBED;
};

/// These fail with a `ParseError`.
Result<ChannelManifest> parse_channel(std::string_view bytes);
Result<RevisionIndex> parse_revision_index(std::string_view bytes);
Result<CliManifest> parse_cli_manifest(std::string_view bytes);

}  // namespace corvel::channel
