// `console-network.json` in the installer's state directory: the admin network that was typed at
// the console, offered back as the defaults of the browser's network form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/file.hpp"
#include "corvel-base/result.hpp"
#include "corvel-record/described.hpp"

namespace corvel::setupd::netask {

inline constexpr std::string_view CONSOLE_NETWORK_FILE = "console-network.json";

struct ConsoleNetwork {
  std::string link;
  std::optional<std::string> mac;
  std::string ip;
  uint8_t prefix_len = 0;
  std::optional<std::string> gateway;
  std::vector<std::string> resolvers;
  CORVEL_DESCRIBED;
};

/// Nothing for a document that is missing or breaks any rule; it is never reported.
std::optional<ConsoleNetwork> load(const Path& state_dir);

/// Makes the directory and its parents, and replaces the document in place.
Result<> save(const Path& state_dir, const ConsoleNetwork& network);

}  // namespace corvel::setupd::netask
