#include "corvel-setupd/service/install/genesis_group.hpp"

#include <cerrno>
#include <charconv>
#include <csignal>

#include <unistd.h>

#include "corvel-base/text.hpp"

namespace corvel::setupd::genesis_group {
namespace {

/// Two readings of this boot's start differ by the clock's steps between them, a reboot by far
/// more.
constexpr int64_t SAME_BOOT_SECONDS = 60;
constexpr Duration LOOK_AGAIN = std::chrono::milliseconds(20);

/// When this boot began, by the wall clock: the clock's reading less the time since the boot.
int64_t boot_started(Clock& clock) {
  return (clock.now() - clock.monotonic()).unix_seconds();
}

bool group_exists(int group) {
  // A group of another owner is not one this service started; a pid reused since then.
  return ::kill(-group, 0) == 0;
}

std::optional<int64_t> number(std::string_view word) {
  int64_t value = 0;
  const auto [end, code] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (code != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

}  // namespace

Path path_of(const Path& state_dir) {
  return state_dir / "genesis-group";
}

Result<> keep(const Path& state_dir, int group, Clock& clock) {
  const Path path = path_of(state_dir);
  return write_atomic(path, fmt::format("{} {}\n", group, boot_started(clock)))
      .context("keep the process group of genesis in {}", path.string());
}

void forget(const Path& state_dir) {
  ::unlink(path_of(state_dir).c_str());
}

Result<> end_earlier(const Path& state_dir, Clock& clock, Duration limit) {
  const Path path = path_of(state_dir);
  const auto text = read_file_if_exists(path);
  if (!text) return text.error().context(fmt::format("read {}", path.string()));
  if (!*text) return {};
  const auto words = split_whitespace(**text);
  const auto group = words.size() == 2 ? number(words[0]) : std::nullopt;
  const auto boot = words.size() == 2 ? number(words[1]) : std::nullopt;
  // Only a group of this boot can still run; its id may name another group now.
  const bool this_boot = boot && std::abs(*boot - boot_started(clock)) <= SAME_BOOT_SECONDS;
  if (group && *group > 1 && this_boot && group_exists(static_cast<int>(*group))) {
    ::kill(-static_cast<pid_t>(*group), SIGKILL);
    const Duration deadline = clock.monotonic() + limit;
    while (group_exists(static_cast<int>(*group))) {
      if (clock.monotonic() >= deadline)
        return fail("the genesis of an earlier run (process group {}) is still running", *group);
      clock.sleep(LOOK_AGAIN);
    }
  }
  forget(state_dir);
  return {};
}

}  // namespace corvel::setupd::genesis_group
