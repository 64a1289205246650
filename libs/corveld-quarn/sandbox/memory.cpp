/*
 * Plans how a zone is switched to restoring from a snapshot and back. The export is parsed into a
 * RestoreState, to which the caller adds the argument file, and the two planners compare that
 * state with the wanted one. Each returns a script fragment and an argument file, and changes
 * nothing itself. The mount and the argument file are judged separately, so a change that was only
 * half applied can be completed or undone.
 */
#include "corveld-quarn/sandbox/memory.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corveld-quarn/sandbox/error.hpp"
#include "corveld-quarn/sandbox/layout.hpp"
#include "corveld-quarn/zonecfg/script.hpp"

namespace corvel::quarn::sandbox {
namespace {

using E = SandboxZonecfgError;

/// 1 to 1024 bytes from [A-Za-z0-9./_-], absolute, and no ".." component.
bool is_plain_path(std::string_view path) {
  if (path.empty() || path.size() > MAX_RESTORE_PATH_BYTES || !path.starts_with('/')) return false;
  const bool plain_bytes = std::ranges::all_of(path, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '/' || c == '_';
  });
  // Whole components are compared, so "/a..b" passes and "/a/../b" does not.
  return plain_bytes && std::ranges::none_of(split(path, "/"), [](std::string_view component) {
           return component == "..";
         });
}

std::string_view without_quotes(std::string_view value) {
  while (value.starts_with('"')) value.remove_prefix(1);
  while (value.ends_with('"')) value.remove_suffix(1);
  return value;
}

// The path goes into the script unquoted, so it must have passed is_plain_path: a space or newline
// in it would change the commands.
std::string snapshot_block(std::string_view path) {
  return fmt::format(
      "add fs\nset dir={}\nset special={}\nset type=lofs\nadd options \"ro\"\n"
      "add options \"nodevices\"\nadd options \"nosuid\"\nadd options \"noexec\"\nend\n",
      SNAPSHOT_MOUNT, path);
}

}  // namespace

// Values are gathered while a resource is open and judged at its "end", so the order of its "set"
// lines does not matter. A resource that never reaches "end" is ignored, and of repeated matches
// the last one wins.
RestoreState restore_state_from_export(std::string_view export_text) {
  // The resource being read, and the values it has set so far.
  struct Open {
    std::string kind;
    std::optional<std::string> dir, special, name, value;
  };
  RestoreState state;
  std::optional<Open> open;
  for (std::string_view line : split(export_text, "\n")) {
    line = trim(line);
    if (line.starts_with("add ")) {
      const auto words = split_whitespace(line.substr(4));
      // An fs resource has "add options" lines of its own; they must not replace the resource that
      // is open.
      if (!open && !words.empty()) open = Open{.kind = std::string(words.front())};
    } else if (line.starts_with("set ") && open) {
      const auto equals = line.find('=');
      if (equals == std::string_view::npos) continue;
      // The line starts with "set ", so the first "=" is at index 4 or later. For "set dir=/snap"
      // it is at 7, which gives the key "dir".
      const std::string_view key = line.substr(4, equals - 4);
      std::string value(without_quotes(line.substr(equals + 1)));
      if (open->kind == "fs" && key == "dir") {
        open->dir = std::move(value);
      } else if (open->kind == "fs" && key == "special") {
        open->special = std::move(value);
      } else if (open->kind == "attr" && key == "name") {
        open->name = std::move(value);
      } else if (open->kind == "attr" && key == "value") {
        open->value = std::move(value);
      }
    } else if (line == "end" && open) {
      if (open->kind == "fs" && open->dir == SNAPSHOT_MOUNT) state.restore_from = open->special;
      if (open->kind == "attr" && open->name == "bhyve-extra-opts") state.extra_opts = open->value;
      open.reset();
    }
  }
  return state;
}

RestoreState::RestoreState(std::string_view export_text, std::optional<VmmArgs> args)
    : RestoreState(restore_state_from_export(export_text)) {
  this->args = std::move(args);
}

// Either half is enough, so a zone with only the mount or only the argument file changed still
// counts as restoring.
bool RestoreState::restores() const {
  return restore_from || (args && args->restores());
}

Result<std::pair<std::string, VmmArgs>> restore_zonecfg(const RestoreState& state,
                                                        std::string_view path) {
  if (!is_plain_path(path)) {
    return sandbox_error(E::RestorePathNotPlain{std::string(first_chars(path, 128))});
  }
  // An absent attribute compares unequal, so it is refused too. The VMM must be reading
  // "@/vmm/args", or a rewritten argument file would have no effect.
  if (state.extra_opts != fmt::format("@{}", ARGS_FILE) || !state.args) {
    return sandbox_error(E::NoArgsFileToRestore{});
  }
  // A refusal from restoring() leaves here, before a fragment is built.
  auto args = TRY(state.args->restoring());
  if (!state.restore_from) {
    Zonecfg fragment;
    fragment.push_block(snapshot_block(path));
    return std::pair{std::move(fragment).text(), std::move(args)};
  }
  // The argument file is returned even when the mount is already right, so repeating the request
  // also repairs a file that was not yet written.
  if (*state.restore_from == path) return std::pair{std::string(), std::move(args)};
  return sandbox_error(E::AlreadyRestoring{*state.restore_from});
}

std::pair<std::string, std::optional<VmmArgs>> unrestore_zonecfg(const RestoreState& state) {
  std::optional<VmmArgs> args;
  // A file that does not restore is left out of the result, so the caller has nothing to rewrite.
  if (state.args && state.args->restores()) args = state.args->fresh();
  std::string fragment =
      state.restore_from ? fmt::format("remove fs dir={}\n", SNAPSHOT_MOUNT) : std::string();
  return {std::move(fragment), std::move(args)};
}

}  // namespace corvel::quarn::sandbox
