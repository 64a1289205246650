/*
 * Writes, parses and re-points the credential file, whose keys the writer and the parser must
 * spell alike. Reading goes through handoff_field, which passes over the comment lines because
 * they do not begin with a key and "=". Re-pointing parses the old file first and rewrites it only
 * when the endpoint differs.
 */
#include "corveladm/setup/handoff.hpp"

#include "corvel-base/file.hpp"
#include "corvel-base/secret.hpp"

namespace corveladm::setup {

Result<> write_root_password_handoff(const Path& path, std::string_view label,
                                     std::string_view endpoint, const Secret& password) {
  // A bare file name such as "handoff" has no parent path and is refused before anything is
  // written.
  if (!path.has_parent_path()) return fail("root credential handoff path has no parent directory");
  const Secret content(
      fmt::format("# {} bootstrap root credential\n"
                  "# Volatile Vesprix GZ handoff: move to approved secret storage, then remove.\n"
                  "endpoint={}\n"
                  "username=root\n"
                  "password={}\n",
                  label, endpoint, password.expose()));
  return write_atomic(path, content.expose(), OWNER_ONLY, Umask::Ignored)
      .context("install root credential handoff at {}", path);
}

std::optional<std::string> handoff_field(std::string_view text, std::string_view key) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Only a line that a newline ended loses its carriage return; on an unterminated last line it
    // stays in the value.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    // The length test keeps the index in range, and the "=" test stops a key from matching a
    // longer one: "user" does not match "username=root", where the next character is "n".
    if (line.size() <= key.size() || !line.starts_with(key) || line[key.size()] != '=') continue;
    const auto value = line.substr(key.size() + 1);
    // The first matching line decides: when its value is empty the search ends, even if a later
    // line has one.
    if (value.empty()) return std::nullopt;
    return std::string(value);
  }
  return std::nullopt;
}

Result<RootCredential> parse_root_password_handoff(std::string_view text) {
  auto username = handoff_field(text, "username");
  if (!username) return fail("root-credential handoff has no username");
  auto password = handoff_field(text, "password");
  if (!password) return fail("root-credential handoff has no password");
  return RootCredential{std::move(*username), Secret(std::move(*password))};
}

Result<RootCredential> read_root_password_handoff(const Path& path) {
  const auto text = TRY(read_file(path).context("read {}", path));
  return parse_root_password_handoff(text);
}

Result<Repointed> repoint_root_password_handoff(const Path& path, std::string_view endpoint) {
  const auto text = TRY(read_file(path).context("read {}", path));
  const auto credential = TRY(parse_root_password_handoff(text));
  // The rewrite below puts username=root, so a file for another user would lose its name.
  if (credential.username != "root")
    return fail("root-credential handoff names {}, not root", credential.username);
  // A file without an endpoint line yields nothing, which compares unequal, so it is rewritten
  // too.
  if (handoff_field(text, "endpoint") == endpoint) return Repointed::Unchanged;
  TRY(write_root_password_handoff(path, CORVELD_HANDOFF_LABEL, endpoint, credential.password));
  return Repointed::Changed;
}

}  // namespace corveladm::setup
