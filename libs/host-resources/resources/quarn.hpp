// Zones, through the zone engine: the operations that the zone resource and the setup, install
// and update commands need, each blocking until the engine is done.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "corvel-base/clock.hpp"
#include "corvel-base/file.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/value.hpp"

namespace host_resources::resources {

using corvel::Result;
using corvel::Uuid;

/// How to tell that a zone is ready. Paths are as seen inside the zone.
struct NoProbe {
  bool operator==(const NoProbe&) const = default;
};
/// The file holds `expected`, blanks around it aside.
struct FileEquals {
  std::string path;
  std::string expected;
  bool operator==(const FileEquals&) const = default;
};
/// A GET from the global zone answers 2xx.
struct HttpProbe {
  std::string url;
  bool operator==(const HttpProbe&) const = default;
};
/// A GET over a Unix socket inside the zone answers 2xx.
struct UnixHttp {
  std::string socket;
  std::string path;
  bool operator==(const UnixHttp&) const = default;
};
using ReadyProbe = std::variant<NoProbe, FileEquals, HttpProbe, UnixHttp>;

class Quarn {
 public:
  virtual ~Quarn() = default;
  virtual Result<std::optional<Uuid>> zone_lookup(std::string_view alias) const = 0;
  /// `payload` is the create payload, handed to the engine unchanged.
  virtual Result<> zone_create(const corvel::record::Value& payload) const = 0;
  virtual Result<> zone_delete(const Uuid& zone) const = 0;
  /// Whether the zone's creation was cut off before it finished; such a zone is made again.
  virtual Result<bool> zone_create_interrupted(const Uuid& zone) const = 0;
  /// Undoes what the creation that was cut off did, so that the zone can be created afresh.
  virtual Result<> zone_undo_create(const Uuid& zone) const = 0;
  virtual Result<> zone_restart(const Uuid& zone) const = 0;
  /// False for a zone that does not exist.
  virtual Result<bool> zone_running(const Uuid& zone) const = 0;
  virtual Result<> zone_boot(const Uuid& zone) const = 0;
  virtual Result<> zone_reprovision(const Uuid& zone, const Uuid& image) const = 0;
  /// Nothing when it cannot be told, or there is no such zone.
  virtual Result<std::optional<Uuid>> zone_image_uuid(const Uuid& zone) const = 0;
  /// What an interrupted reprovision left unfinished, in a few words; such a zone runs no image
  /// until a reprovision has finished. Nothing when every reprovision finished.
  virtual Result<std::optional<std::string>> zone_unfinished_reprovision(
      const Uuid& zone) const = 0;
  /// Nothing when the file cannot be read as text.
  virtual Result<std::optional<std::string>> zone_read_file(const Uuid& zone,
                                                            std::string_view path) const = 0;
  /// A customer-metadata value that is a string; nothing otherwise.
  virtual Result<std::optional<std::string>> zone_metadata(const Uuid& zone,
                                                           std::string_view key) const = 0;
  virtual Result<bool> zone_probe(const Uuid& zone, const ReadyProbe& probe) const = 0;
  /// Fails with the probe's timeout message when the zone is not ready in time.
  virtual Result<> zone_wait_ready(const Uuid& zone, const ReadyProbe& probe) const = 0;
};

}  // namespace host_resources::resources
