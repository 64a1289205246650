/*
 * Finds, reads and writes the configuration document of the current profile. The name is settled
 * by `current_profile` and turned into a file by `path_of`; `load`, `save` and `remove` all reach
 * their document that way. The default profile's document lies directly in the base directory, the
 * others in a directory each under `profiles`. A small marker file remembers the chosen profile
 * between runs, while a mutex-guarded global holds the choice made for this process.
 */
#include "corvel-cli-core/profile.hpp"

#include <algorithm>
#include <mutex>

#include "corvel-base/environment.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/text_input.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"

namespace corvel::cli::profile {

CORVEL_RECORD(Tokens, FIELD(provider).defaulted(), FIELD(access_token), FIELD(refresh_token),
              FIELD(access_expires_at), FIELD(refresh_expires_at), FIELD(scope).omit_empty());

CORVEL_RECORD(Config, FIELD(endpoint), FIELD(tokens), FIELD(project),
              FIELD(project_name).omit_empty(), FIELD(sso_issuer).omit_empty());

namespace {

constexpr std::string_view DEFAULT_PROFILE = "default";
constexpr std::string_view DOCUMENT = "config.json";
constexpr std::string_view MARKER = "profile";
constexpr std::string_view PROFILES = "profiles";
constexpr size_t MAX_NAME_LENGTH = 64;

// `is_set` is kept apart from `name` because setting no name also counts as the one setting that
// is accepted.
struct {
  std::mutex mutex;
  bool is_set = false;
  std::optional<std::string> name;
} process_profile;

std::optional<std::string> overriding_profile() {
  std::scoped_lock lock(process_profile.mutex);
  return process_profile.name;
}

Result<std::optional<std::string>> read_text_if_exists(const Path& path) {
  auto bytes = TRY(read_file_if_exists(path));
  if (!bytes) return std::nullopt;
  return TRY(as_text(std::move(*bytes)));
}

bool has_document(const Path& directory) {
  // The overload with an error code does not throw; a path that cannot be examined counts as
  // having no document.
  std::error_code ignored;
  return std::filesystem::is_regular_file(directory / DOCUMENT, ignored);
}

}  // namespace

Result<> check_profile_name(std::string_view name) {
  // The name becomes a directory name in `path_of`. With neither `/` nor `.` allowed, it cannot
  // point outside `profiles`.
  bool is_plain = all_bytes(name, [](char c) { return is_alnum(c) || c == '-' || c == '_'; });
  if (name.empty() || name.size() > MAX_NAME_LENGTH || !is_plain) {
    return fail("profile name {} must be letters, digits, `-`, or `_` (at most 64)", quote(name));
  }
  return {};
}

void set_profile(std::optional<std::string> name) {
  std::scoped_lock lock(process_profile.mutex);
  // Only the first call has an effect: after "a" and then "b" the name is still "a". `exchange`
  // reads and sets the flag in one step under the lock.
  if (!std::exchange(process_profile.is_set, true)) process_profile.name = std::move(name);
}

// The first source that has a name wins: the process setting, the environment variable, the marker
// file, then "default". The marker is not read when an earlier source answers.
Result<std::string> Config::current_profile(const App& app) {
  if (auto name = overriding_profile()) return *name;

  auto name = env_var(app.env("PROFILE").c_str());
  if (!name) name = TRY(stored_profile(app));
  if (!name) return std::string(DEFAULT_PROFILE);

  TRY(check_profile_name(*name));
  return *name;
}

Result<std::optional<std::string>> Config::stored_profile(const App& app) {
  Path marker = TRY(base_dir(app)) / MARKER;
  auto text = TRY(read_text_if_exists(marker).context("read the stored profile name"));
  // Removes the line feed that `use_profile` writes after the name.
  if (text) text = std::string(trim(*text));
  return text;
}

Result<> Config::use_profile(const App& app, std::string_view name) {
  TRY(check_profile_name(name));
  Path base = TRY(base_dir(app));
  TRY(make_directories(base).context("create {}", base));

  Path marker = base / MARKER;
  // The default profile is stored as the absence of the marker, which `current_profile` resolves
  // to "default" again.
  if (name == DEFAULT_PROFILE) return remove_file(marker).context("remove {}", marker);
  return write_atomic(marker, fmt::format("{}\n", name)).context("write {}", marker);
}

Result<Path> Config::path_of(const App& app, std::string_view name) {
  TRY(check_profile_name(name));
  Path base = TRY(base_dir(app));
  // "default" gives `config.json` in the base directory; "work" gives `profiles/work/config.json`.
  return name == DEFAULT_PROFILE ? base / DOCUMENT : base / PROFILES / name / DOCUMENT;
}

Result<Path> Config::path(const App& app) {
  return path_of(app, TRY(current_profile(app)));
}

Result<std::vector<std::string>> Config::profiles(const App& app) {
  Path base = TRY(base_dir(app));

  std::vector<std::string> names;
  std::error_code error;
  // A missing `profiles` directory sets `error`, so the loop does not start and the result is
  // simply shorter, not a failure. An error during the walk keeps the names found so far.
  for (std::filesystem::directory_iterator entry(base / PROFILES, error), end;
       !error && entry != end; entry.increment(error)) {
    std::string name = entry->path().filename();
    if (is_valid_utf8(name) && has_document(entry->path())) names.push_back(name);
  }
  std::ranges::sort(names);

  // Inserted after sorting, so the default comes first whatever the other names are.
  if (has_document(base)) names.emplace(names.begin(), DEFAULT_PROFILE);
  return names;
}

Result<std::optional<Config>> Config::load(const App& app) {
  Path document = TRY(path(app));
  auto text = TRY(read_text_if_exists(document).context("read config at {}", document));
  // No document is an ordinary empty result; one that cannot be read or parsed is an error.
  if (!text) return std::nullopt;
  return TRY(record::from_json<Config>(*text).context("parse config at {}", document));
}

Result<> Config::save(const App& app) const {
  Path document = TRY(path(app));
  Path directory = document.parent_path();
  // A named profile's directory may not exist before its first save.
  TRY(make_directories(directory).context("create config dir {}", directory));
  // The document holds access and refresh tokens, hence the owner-only mode.
  return write_atomic(document, record::to_json_pretty(*this), OWNER_ONLY)
      .context("write {}", document);
}

// Deletes the document but leaves its directory, which `profiles` then no longer lists.
Result<> Config::remove(const App& app) {
  Path document = TRY(path(app));
  return remove_file(document).context("remove {}", document);
}

}  // namespace corvel::cli::profile
