/*
 * Holds the storage phase until the install media is gone or someone says to go on. A detached
 * thread reads standard input and queues keys in the process's one Console, while the waiting
 * thread takes them out between its checks of the medium. The Console's own mutex guards that
 * queue; a second mutex, held through HeldConsole, lets one wait at a time use the console and
 * never blocks the reader.
 */
#include "corvel-setupd/service/storage/detach.hpp"

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include "corvel-base/log.hpp"
#include "corvel-base/text.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-setupd/service/detached.hpp"
#include "corvel-setupd/service/storage/installed.hpp"

namespace corvel::setupd::detach {
namespace {

constexpr Logger LOG{"corvel_setupd"};
constexpr std::string_view MOUNT_POINT = "/mnt/usbkey";
constexpr std::string_view MNTTAB = "/etc/mnttab";
/// How often a wait looks for Enter between the checks of its medium.
constexpr Duration KEY_POLL = std::chrono::milliseconds(100);

// Both live as long as the process: the reader thread, which nobody joins, may still hand over
// a line while the process exits.
Console& the_console() {
  static Console& console = *new Console();
  return console;
}

std::mutex& console_mutex() {
  static std::mutex& mutex = *new std::mutex();
  return mutex;
}

// Runs until input ends or a read fails, and reports either one to the console as the last key.
// Bytes after the final newline are dropped.
void read_keys(Console& console) {
  char buffer[4096];
  // Enough of the line to tell the PIN key from any other; a longer line is some other line.
  std::string line;
  for (;;) {
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (count == 0) return console.input_ended();
    if (count < 0) {
      // A read interrupted by a signal has lost nothing, so it is tried again.
      if (errno == EINTR) continue;
      return console.input_ended(last_os_error().joined());
    }
    for (ssize_t i = 0; i < count; ++i) {
      if (buffer[i] != '\n') {
        if (line.size() < 8) line += buffer[i];
        continue;
      }
      const std::string_view typed = trim(line);
      if (typed == "p" || typed == "P") {
        console.pin_key();
      } else {
        console.line_typed();
      }
      line.clear();
    }
  }
}

/// A device of a disk of its own: "/dev/dsk/" and the disk, then "p" or "s" and digits.
std::optional<std::string> stick_disk(std::string_view device) {
  const auto name = strip_prefix(device, "/dev/dsk/");
  if (!name) return std::nullopt;
  // Finds the letter before the trailing digits: in c1t0d0p1 that is the p, which leaves c1t0d0. A
  // bare c1t0d0 stops at its d and is refused, as is a name without digits at the end.
  const size_t suffix = name->find_last_not_of("0123456789");
  if (suffix == std::string_view::npos || suffix + 1 == name->size() || suffix == 0)
    return std::nullopt;
  if ((*name)[suffix] != 'p' && (*name)[suffix] != 's') return std::nullopt;
  return std::string(name->substr(0, suffix));
}

bool exists_following_links(const Path& path) {
  // A link whose target is missing counts as absent, and so does a path that stat cannot reach for
  // some other reason.
  struct stat status;
  return ::stat(path.c_str(), &status) == 0;
}

}  // namespace

void Console::line_typed() {
  const std::lock_guard lock(mutex_);
  keys_.push_back(Key::Enter);
}

void Console::on_pin_key(std::function<void()> action) {
  const std::lock_guard lock(mutex_);
  pin_key_ = std::move(action);
}

void Console::pin_key() {
  std::function<void()> action;
  {
    const std::lock_guard lock(mutex_);
    // The action is copied under the lock and run after it is released, because it may call back
    // into this console, whose mutex is not recursive.
    action = pin_key_;
  }
  if (action) action();
}

void Console::input_ended(std::optional<std::string> failure) {
  const std::lock_guard lock(mutex_);
  if (failure) failure_ = std::move(*failure);
  // Moving the text out leaves the optional itself engaged, so this test still tells a failure
  // from a plain end.
  keys_.push_back(failure ? Key::Failed : Key::End);
}

// Enter leaves the console open. End or Failed closes it for good, and so does finding the queue
// empty when no reader has started; from then on every call returns nothing at once.
std::optional<Console::Key> Console::next(EventLog& log) {
  std::unique_lock lock(mutex_);
  if (!open_) return std::nullopt;
  if (keys_.empty()) {
    // Without a reader nothing will ever come.
    if (!reader_started_) open_ = false;
    return std::nullopt;
  }
  const Key key = keys_.front();
  keys_.pop_front();
  if (key == Key::Enter) return key;
  open_ = false;
  // The text is copied so that the lock can be released before logging and printing, which would
  // otherwise hold up the reader.
  const std::string failure = failure_;
  lock.unlock();
  if (key == Key::Failed)
    say(log,
        fmt::format("warning: cannot read the console ({}); Enter does not continue.", failure));
  return key;
}

void Console::drain(EventLog& log) {
  while (const auto key = next(log)) {
    if (*key != Key::Enter) return;
  }
}

bool Console::enter_within(EventLog& log, Duration interval, Clock& clock) {
  const Duration deadline = clock.monotonic() + interval;
  for (;;) {
    // The queue is looked at before the deadline, so even a zero interval takes a line that is
    // already waiting. With a closed console the loop still sleeps out the interval, which paces
    // the caller.
    if (next(log) == Key::Enter) return true;
    const Duration now = clock.monotonic();
    if (now >= deadline) return false;
    // The sleep never passes the deadline: with 30 ms left it lasts 30 ms, not 100.
    clock.sleep(std::min(KEY_POLL, deadline - now));
  }
}

void on_pin_key(std::function<void()> action) {
  the_console().on_pin_key(std::move(action));
}

void listen_to_stdin() {
  static std::once_flag started;
  // A failed start is not tried again, since the lambda returns normally and call_once then counts
  // it as done.
  std::call_once(started, [] {
    Console& console = the_console();
    if (auto reader = start_detached("console", [&console] { read_keys(console); }); !reader) {
      LOG.warn("cannot start reading the console: {}", reader.error().joined());
      return;
    }
    // The lock is needed because next() reads this flag under the same mutex.
    const std::lock_guard lock(console.mutex_);
    console.reader_started_ = true;
  });
}

// Blocks while another HeldConsole lives; the lock goes when the returned value is destroyed.
HeldConsole console() {
  return {std::unique_lock(console_mutex()), the_console()};
}

void say(EventLog& log, std::string_view text) {
  log.push(text);
  cli::print_raw(fmt::format("\n{}\n\n", text));
}

std::optional<std::string> stick_to_remove(bool boots_from_disks, std::string_view bootparams,
                                           std::string_view mnttab, std::string_view mount_point) {
  if (!boots_from_disks || storage::booted_as_installer(bootparams)) return std::nullopt;
  for (std::string_view line : lines(mnttab)) {
    const auto fields = split_whitespace(line);
    // The fields used are device, mount point and file system type. A line such as
    // "/dev/dsk/c1t0d0p1 /mnt/usbkey pcfs" yields c1t0d0; a match whose device has another form is
    // passed over and the search goes on.
    if (fields.size() < 3 || fields[1] != mount_point || fields[2] != "pcfs") continue;
    if (auto disk = stick_disk(fields[0])) return disk;
  }
  return std::nullopt;
}

void wait_until_gone(Console& console, EventLog& log, const Wording& words, const Path& marker,
                     Duration interval, const Check& check, Clock& clock) {
  bool warned = false;
  // An error answers true, so a check that cannot tell never ends the wait by itself; Enter or the
  // marker still can.
  const auto attached = [&] {
    auto answer = check();
    if (answer) return *answer;
    if (!warned) {
      say(log,
          fmt::format("warning: cannot tell whether the {} is attached ({}); waiting as if it is.",
                      words.noun, answer.error().joined()));
      warned = true;
    }
    return true;
  };
  if (!attached()) return;
  // Lines typed before the instruction appears must not count as an answer to it. When the medium
  // is already gone, nothing is drained or printed.
  console.drain(log);
  say(log, fmt::format("{} the {} to continue. The machine restarts from its disks once it is {}.\n"
                       "If it cannot be {}, press Enter here to continue anyway.",
                       words.verb, words.noun, words.state, words.participle));
  log.push(fmt::format("Or, from a shell on this machine: touch {}", marker.string()));
  constexpr std::string_view STILL_ATTACHED =
      "may still be attached: the machine must not boot from it, or the installer starts over.";
  for (;;) {
    // This is the loop's only pause, so the marker and the medium are looked at once per interval,
    // and Enter wins over both.
    if (console.enter_within(log, interval, clock)) {
      say(log, fmt::format("Continuing at the operator's request. The {} {}", words.noun,
                           STILL_ATTACHED));
      return;
    }
    // The marker is not removed here, so one left from an earlier run ends the wait after its
    // first interval.
    if (exists_following_links(marker)) {
      say(log, fmt::format("Continuing because {} exists. The {} {}", marker.string(), words.noun,
                           STILL_ATTACHED));
      return;
    }
    if (!attached()) {
      say(log, fmt::format("The {} is {}; continuing.", words.noun, words.participle));
      return;
    }
  }
}

Result<bool> disk_attached(const Runner& runner, std::string_view disk) {
  const auto listed = TRY(runner.run_output("/usr/bin/disklist", {"-a"}));
  const auto words = split_whitespace(listed);
  // Whole words are compared, so c1t0d1 is not found in c1t0d10.
  return std::ranges::find(words, disk) != words.end();
}

Result<bool> iso_attached(const Runner& runner) {
  const auto listed = TRY(runner.run_output("/usr/bin/disklist", {"-r"}));
  for (std::string_view disk : split_whitespace(listed)) {
    const auto probe =
        TRY(runner.run_code_output("/usr/sbin/fstyp", {fmt::format("/dev/dsk/{}s0", disk)}));
    // hsfs is the type of an ISO 9660 file system. A nonzero exit moves on to the next disk, and
    // one such disk is enough, whether or not the machine booted from it.
    if (probe.code == 0 && trim(probe.out) == "hsfs") return true;
  }
  return false;
}

void await_media(const Runner& runner, EventLog& log, bool boots_from_disks,
                 std::string_view bootparams, const Path& state_dir, Clock& clock) {
  const Path marker = state_dir / "media-detached";
  const Duration interval = seconds(5);
  // Taken before anything else and kept until the function returns, so no other holder's prompt
  // mixes with this wait.
  auto held = console();
  // If the table cannot be read, this stays empty and no stick is found, but the wait for
  // read-only media below can still run.
  std::string mnttab;
  if (auto table = read_file(std::string(MNTTAB))) {
    mnttab = std::move(*table);
  } else {
    log.push(fmt::format("warning: cannot read {} ({}); not looking for a USB stick to remove.",
                         MNTTAB, table.error().joined()));
  }
  if (const auto stick = stick_to_remove(boots_from_disks, bootparams, mnttab, MOUNT_POINT)) {
    // Unmounted before the operator is told to pull the stick; a failure only warns, and the wait
    // goes ahead.
    if (auto unmounted = runner.run_quiet("/usr/sbin/umount", {std::string(MOUNT_POINT)});
        !unmounted)
      say(log,
          fmt::format("warning: cannot unmount the USB stick ({}); nothing writes to it, so it "
                      "can be removed anyway.",
                      unmounted.error().joined()));
    wait_until_gone(
        held.console, log, USB_STICK, marker, interval,
        [&] { return disk_attached(runner, *stick); }, clock);
  } else if (storage::booted_as_installer(bootparams)) {
    // stick_to_remove finds nothing on a machine booted as installer, so the two waits exclude
    // each other. This one does not depend on boots_from_disks.
    wait_until_gone(
        held.console, log, READ_ONLY_MEDIUM, marker, interval, [&] { return iso_attached(runner); },
        clock);
  }
}

}  // namespace corvel::setupd::detach
