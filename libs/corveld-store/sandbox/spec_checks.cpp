// The checks of a sandbox's specification and of the environment of its processes.
#include <algorithm>

#include "corvel-base/format.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/base/validate.hpp"
#include "corveld-store/sandbox/spec.hpp"

namespace corvel::store {

namespace {

constexpr size_t MAX_ENV_VARS = 128;
constexpr size_t MAX_ENV_NAME_BYTES = 255;
constexpr size_t MAX_ENV_VALUE_BYTES = 4096;
// A real extra bound and not a sum of the others: 128 names of 255 bytes pass the checks one by
// one and total 32640.
constexpr size_t MAX_EXEC_ENV_NAME_TOTAL = 8192;
constexpr size_t QUOTED_NAME_BYTES = 64;
constexpr size_t MAX_ARGS = 64;
constexpr size_t MAX_ARG_BYTES = 4096;
constexpr size_t MAX_USER_NAME_BYTES = 32;
// Five minutes.
constexpr uint32_t MAX_READY_TIMEOUT_MS = 300000;
constexpr size_t MAX_CWD_BYTES = 4096;

// Searches the whole length of the view, so a NUL in the middle is found. Process arguments and
// environment entries are C strings, which a NUL would cut short.
bool has_nul(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

/// A bad name as a message may show it: never past an equals sign, never more than 64 bytes.
std::string describe_name(std::string_view name) {
  // Without an equals sign `find` gives npos and the whole name is kept. With one, what follows is
  // dropped, as it may be a value the caller put in the wrong place.
  auto shown = name.substr(0, name.find('='));
  if (shown.size() > QUOTED_NAME_BYTES) {
    // Steps back over UTF-8 continuation bytes so the cut never splits a character. If a
    // three-byte character fills bytes 63 to 65, byte 64 is a continuation and byte 63 a lead
    // byte, so 63 bytes are kept. Byte 64 exists because the text is longer than that.
    size_t end = QUOTED_NAME_BYTES;
    while (end > 0 && (static_cast<unsigned char>(shown[end]) & 0xC0) == 0x80) --end;
    shown = shown.substr(0, end);
  }
  // Equal lengths mean nothing was cut. Otherwise the full length is given too: `TOKEN=abc` is
  // shown as a name starting "TOKEN", 9 bytes long.
  if (shown.size() == name.size()) return fmt::format("name \"{}\"", shown);
  return fmt::format("name starting \"{}\" ({} bytes long)", shown, name.size());
}

// An empty list passes. A caller that needs a program to run has to check for that itself, as the
// ready check does.
Result<> check_args(const std::vector<std::string>& argv) {
  if (argv.size() > MAX_ARGS) return conflict("A process can have at most {} arguments.", MAX_ARGS);
  for (const auto& arg : argv)
    if (arg.size() > MAX_ARG_BYTES || has_nul(arg))
      return conflict("Each argument must be at most {} bytes and contain no NUL.", MAX_ARG_BYTES);
  return {};
}

bool is_user_name(std::string_view name) {
  // Emptiness is tested first because the next line reads the first character.
  if (name.empty() || name.size() > MAX_USER_NAME_BYTES) return false;
  if (!is_lower(name[0]) && name[0] != '_') return false;
  return std::ranges::all_of(
      name, [](char c) { return is_lower(c) || is_digit(c) || c == '_' || c == '-'; });
}

}  // namespace

Result<> check_sandbox_name(std::string_view field, std::string_view value) {
  if (auto checked = store::name(field, value); !checked) return as_store_error(checked.error());
  return {};
}

// An equals sign is not among the allowed characters, so a name that passes cannot blur the border
// between name and value in a `NAME=value` entry.
bool is_env_name(std::string_view name) {
  if (name.empty() || name.size() > MAX_ENV_NAME_BYTES || is_digit(name[0])) return false;
  return std::ranges::all_of(name, [](char c) { return is_alnum(c) || c == '_'; });
}

Result<> check_process_env(const std::map<std::string, std::string>& env) {
  if (env.size() > MAX_ENV_VARS)
    return conflict("A process can have at most {} environment variables.", MAX_ENV_VARS);
  for (const auto& [name, value] : env) {
    if (!is_env_name(name))
      return conflict(
          "Environment variable {} must be 1 to {} bytes of letters, digits and underscores, and "
          "must not start with a digit.",
          describe_name(name), MAX_ENV_NAME_BYTES);
    // The name has passed its own check by now, so the message can quote it whole without
    // `describe_name`.
    if (value.size() > MAX_ENV_VALUE_BYTES || has_nul(value))
      return conflict("Environment variable \"{}\" must be at most {} bytes and contain no NUL.",
                      name, MAX_ENV_VALUE_BYTES);
  }
  return {};
}

// Adds a bound on the names together; values do not count towards it. With names of 250 bytes, 32
// of them total 8000 and pass, while 33 total 8250 and are refused. The process check runs first
// and caps both count and length, so the sum stays small.
Result<> check_exec_env(const std::map<std::string, std::string>& env) {
  TRY(check_process_env(env));
  size_t total = 0;
  for (const auto& [name, value] : env) total += name.size();
  if (total > MAX_EXEC_ENV_NAME_TOTAL)
    return conflict(
        "The names of an exec's environment variables can total at most {} bytes; these total {}.",
        MAX_EXEC_ENV_NAME_TOTAL, total);
  return {};
}

// Both ends of each range are allowed, and each side is checked alone, so the aspect ratio is
// free.
Result<> SandboxDisplaySpec::validate() const {
  if (width < 640 || width > 3840 || height < 480 || height > 2160)
    return conflict("The display must be from {}x{} to {}x{}.", 640, 480, 3840, 2160);
  return {};
}

Result<SandboxTemplateRef> SandboxTemplateRef::parse(std::string_view text) {
  const auto colon = text.find(':');
  // With no colon, `colon` is npos and `substr` takes the whole text as the name. A trailing colon
  // replaces the default with an empty tag, which then goes through the name check.
  SandboxTemplateRef ref{.name = std::string(text.substr(0, colon)), .tag = "default"};
  if (colon != std::string_view::npos) ref.tag = std::string(text.substr(colon + 1));
  TRY(check_sandbox_name("template name", ref.name));
  TRY(check_sandbox_name("template tag", ref.tag));
  return ref;
}

// Stops at the first failure. An empty `argv`, an empty `cwd` and absent optional fields all pass.
Result<> SandboxProcessSpec::validate() const {
  TRY(check_args(argv));
  if (user_name && !is_user_name(*user_name))
    return conflict(
        "The user name must be 1 to {} bytes of lowercase letters, digits, `_` and `-`, starting "
        "with a letter or `_`.",
        MAX_USER_NAME_BYTES);
  if (ready) {
    // `get_if` yields null for the alternative that is not held, so at most one of these two
    // branches looks inside the check.
    if (const auto* port = ready->get_if<SandboxReadyCheck::Port>(); port && port->port == 0)
      return conflict("A ready check port must not be zero.");
    if (const auto* command = ready->get_if<SandboxReadyCheck::Command>()) {
      if (command->argv.empty()) return conflict("A ready check command must name a program.");
      TRY(check_args(command->argv));
    }
  }
  if (ready_timeout_ms && (*ready_timeout_ms == 0 || *ready_timeout_ms > MAX_READY_TIMEOUT_MS))
    return conflict("The ready wait must be between 1 and {} milliseconds.", MAX_READY_TIMEOUT_MS);
  TRY(check_process_env(env));
  if (cwd.size() > MAX_CWD_BYTES || has_nul(cwd))
    return conflict("The working directory must be at most {} bytes and contain no NUL.",
                    MAX_CWD_BYTES);
  // An empty directory means none was given, so it must be let through before the first character
  // is compared.
  if (!cwd.empty() && cwd[0] != '/')
    return conflict("The working directory must be an absolute path.");
  return {};
}

Result<> SandboxSpec::validate() const {
  if (isolation != SandboxIsolation::Microvm)
    return conflict("The requested isolation is not supported.");
  TRY(check_sandbox_name("template name", template_.name));
  TRY(check_sandbox_name("template tag", template_.tag));
  TRY(process.validate());
  if (display) TRY(display->validate());
  // Measures the encoded text, so field names, quotes and JSON escapes count as well as the
  // values. It comes last, after the cheaper checks with more specific messages.
  if (encoded().size() > MAX_SANDBOX_SPEC_BYTES)
    return conflict("The sandbox spec must encode to at most {} bytes.", MAX_SANDBOX_SPEC_BYTES);
  return {};
}

}  // namespace corvel::store
