// A host for setup's readers: zones by alias with their metadata, and the tools' answers by argv.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "corvel-base/text.hpp"
#include "corveladm/setup/host.hpp"

namespace corveladm::setup::testing {

/// "zone-N" as a uuid, so that tests can name the zones they make.
inline Uuid zone_id(int n) {
  return *Uuid::parse_hyphenated(fmt::format("00000000-0000-4000-8000-{:012}", n));
}

struct FakeHost : SetupHost {
  std::map<std::string, Uuid, std::less<>> zones;
  std::map<std::pair<Uuid, std::string>, std::string> metadata;
  /// By the words of the command joined by blanks; any other command cannot be started.
  std::map<std::string, ProcessOutput, std::less<>> tools;
  std::map<std::string, std::string, std::less<>> files;
  mutable std::vector<std::string> ran;

  Uuid add_zone(std::string alias, int n) { return zones[std::move(alias)] = zone_id(n); }

  void answer(std::string command, std::string out, int code = 0, std::string err = {}) {
    tools[std::move(command)] =
        ProcessOutput{.status = {.code = code}, .out = std::move(out), .err = std::move(err)};
  }

  Result<std::optional<Uuid>> zone_lookup(std::string_view alias) const override {
    const auto found = zones.find(alias);
    if (found == zones.end()) return std::optional<Uuid>();
    return std::optional<Uuid>(found->second);
  }

  Result<std::optional<std::string>> zone_metadata(const Uuid& zone,
                                                   std::string_view key) const override {
    const auto found = metadata.find({zone, std::string(key)});
    if (found == metadata.end()) return std::optional<std::string>();
    return std::optional<std::string>(found->second);
  }

  Result<ProcessOutput> run(const std::vector<std::string>& argv) const override {
    const auto command = join(argv, " ");
    ran.push_back(command);
    const auto found = tools.find(command);
    if (found == tools.end()) return fail("cannot start {}", argv.front());
    return found->second;
  }

  std::optional<std::string> read_file(const Path& path) const override {
    const auto found = files.find(path.string());
    if (found == files.end()) return std::nullopt;
    return found->second;
  }
};

}  // namespace corveladm::setup::testing
