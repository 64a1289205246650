// The root help of a tool with many commands: the commands stand under the tool's own headings.
//
//   std::string layout(const args::Command& root) {
//     const help::Group groups[] = {{"Session", {"login", "logout"}}, {"Networking", {"vpc"}}};
//     return help::root_template(root, "corveladm", groups);
//   }
//   constinit const args::Command ROOT = args::group(...).help_template(layout);
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-args/command.hpp"

namespace corvel::cli::help {

struct Group {
  std::string_view heading;
  std::vector<std::string_view> entries;  ///< Names or aliases of the root's subcommands.
};

/// The name, and the aliases in brackets: "instance (inst)".
std::string label(const args::Command& command);

/// The first sentence of the about text, without its full stop.
std::string_view summary(const args::Command& command);

/// The template for `Command::help_template`. An entry that names no command is passed over.
std::string root_template(const args::Command& root, std::string_view program,
                          std::span<const Group> groups);

/// Whether every entry is a command with an about text, and every visible command is listed exactly
/// once under its own name.
Result<> check_groups(const args::Command& root, std::span<const Group> groups);

}  // namespace corvel::cli::help
