/*
 * Lays out the root help with the subcommands under group headings, and checks those groups
 * against the command tree. `root_template` passes over an entry that names no command, so such a
 * mistake shows only through `check_groups`, which also demands an about text and exactly one
 * listing for each visible subcommand.
 */
#include "corvel-cli-core/help.hpp"

#include <algorithm>
#include <map>

#include "corvel-base/text.hpp"

namespace corvel::cli::help {

using args::Command;

std::string label(const Command& command) {
  if (command.aliases().empty()) return std::string(command.name());
  return fmt::format("{} ({})", command.name(), join(command.aliases(), ", "));
}

// Cuts at the first ". " and drops a final period: "List disks. Newest first." gives "List disks".
// The result is a view into the command's own text.
std::string_view summary(const Command& command) {
  std::string_view about = command.about();
  return trim_end(about.substr(0, about.find(". ")), '.');
}

std::string root_template(const Command& root, std::string_view program,
                          std::span<const Group> groups) {
  size_t width = 0;
  // Measured over all visible subcommands rather than group by group, so the summaries line up
  // across headings.
  for (const Command* command : root.visible_subcommands()) {
    width = std::max(width, label(*command).size());
  }

  std::string body;
  for (const Group& group : groups) {
    body += fmt::format("{}:\n", group.heading);
    for (std::string_view entry : group.entries) {
      if (const Command* command = root.find_subcommand(entry)) {
        body += fmt::format("  {:<{}}  {}\n", label(*command), width, summary(*command));
      }
    }
    body += '\n';
  }

  // The braced names are placeholders for the help renderer. They stay outside `fmt::format`,
  // which would take them for its own fields.
  return "{about-with-newline}\n{usage-heading} {usage}\n\n" + body +
         fmt::format("Run `{} <COMMAND> --help` for a command's flags; `help` alone repeats this.",
                     program) +
         "\n\nOptions:\n{options}{after-help}";
}

Result<> check_groups(const Command& root, std::span<const Group> groups) {
  std::map<std::string_view, int> times_listed;
  for (const Group& group : groups) {
    for (std::string_view entry : group.entries) {
      const Command* command = root.find_subcommand(entry);
      if (!command) return fail("the help groups name `{}`, which is not a command", entry);
      if (summary(*command).empty()) return fail("`{}` has no about text", entry);
      ++times_listed[entry];
    }
  }

  for (const Command* command : root.visible_subcommands()) {
    // Indexing the map creates a zero for a command that was not listed, so one test catches both
    // a missing command and one listed twice.
    if (times_listed[command->name()] != 1) {
      return fail("`{}` must appear in exactly one help group", command->name());
    }
  }
  return {};
}

}  // namespace corvel::cli::help
