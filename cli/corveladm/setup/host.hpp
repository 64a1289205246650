// What setup reads of the host before it changes anything: zones by alias, their metadata, the
// platform's tools, and a file or two of the global zone. Discovery, placement and plan
// resolution see the host only through this, so that a test can hand them another.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/file.hpp"
#include "corvel-base/host_gate.hpp"
#include "corvel-base/process.hpp"
#include "corveladm/names.hpp"
#include "corveladm/session/zone_exec.hpp"

namespace host_resources::resources {
class RealHost;
}

namespace corveladm::setup {

/// Its tools, and through them its zones, are run by `run`. What a tool printed may be secret: it
/// is not logged.
class SetupHost : public GlobalZoneTools {
 public:
  virtual Result<std::optional<Uuid>> zone_lookup(std::string_view alias) const = 0;
  /// A customer-metadata value that is a string; nothing otherwise.
  virtual Result<std::optional<std::string>> zone_metadata(const Uuid& zone,
                                                           std::string_view key) const = 0;
  /// A file of the global zone; nothing when it cannot be read.
  virtual std::optional<std::string> read_file(const Path& path) const = 0;
};

/// This machine, behind its gate. A tool it runs is stopped, and that is a failure, once it has run
/// for `longest` or printed `MOST_PRINTED` bytes.
class LiveSetupHost : public SetupHost {
 public:
  static constexpr Duration LONGEST = std::chrono::minutes(5);
  static constexpr size_t MOST_PRINTED = 8 << 20;

  explicit LiveSetupHost(std::shared_ptr<host_resources::resources::RealHost> host,
                         Duration longest = LONGEST)
      : host_(std::move(host)), longest_(longest) {}

  /// Refused off the platform, outside the stand-in host.
  static Result<LiveSetupHost> open();

  Result<std::optional<Uuid>> zone_lookup(std::string_view alias) const override;
  Result<std::optional<std::string>> zone_metadata(const Uuid& zone,
                                                   std::string_view key) const override;
  Result<ProcessOutput> run(const std::vector<std::string>& argv) const override;
  std::optional<std::string> read_file(const Path& path) const override;

 private:
  std::shared_ptr<host_resources::resources::RealHost> host_;
  Duration longest_;
};

}  // namespace corveladm::setup
