// Waiting, late in the storage phase, until the install media is gone: if the machine booted from
// it again, the installer would start over. The operator pulls the USB stick or detaches the
// read-only medium; or presses Enter at the console; or makes the file `media-detached` in the
// state directory. Nothing here fails the phase: every problem becomes a warning.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "corvel-base/clock.hpp"
#include "corvel-base/file.hpp"
#include "corvel-base/result.hpp"
#include "corvel-setupd/service/events.hpp"
#include "corvel-setupd/service/runner.hpp"

namespace corvel::setupd::detach {

/// The lines typed at the console, as a reader thread of its own queues them: one Enter for every
/// line ended by a newline, whatever it holds, but for the PIN key, a line of "p" alone, which
/// runs the action given for it instead. Once its input has ended or failed, or when no reader was
/// ever started, Enter continues nothing for the rest of the process.
class Console {
 public:
  /// `has_reader` says that something will hand over what is typed.
  explicit Console(bool has_reader = false) : reader_started_(has_reader) {}

  /// Throws away what was typed so far.
  void drain(EventLog& log);

  /// Whether Enter came within `interval` of `clock`; a line already waiting wins.
  bool enter_within(EventLog& log, Duration interval, Clock& clock);

  /// What the reader hands over. `failure` is set for a read that failed.
  void line_typed();
  void input_ended(std::optional<std::string> failure = std::nullopt);

  /// What the PIN key does, run on the reader's thread; nothing until it is given.
  void on_pin_key(std::function<void()> action);
  void pin_key();

 private:
  enum class Key { Enter, End, Failed };
  /// The next key, if one is queued; false when the console is closed.
  std::optional<Key> next(EventLog& log);

  std::mutex mutex_;
  std::deque<Key> keys_;
  std::string failure_;
  bool reader_started_;
  bool open_ = true;
  std::function<void()> pin_key_;

  friend void listen_to_stdin();
};

/// Starts the reader of standard input, once; the service does so as it starts.
void listen_to_stdin();

/// What the PIN key does at the process's one console.
void on_pin_key(std::function<void()> action);

/// The process's one console, held for as long as this lives.
struct HeldConsole {
  std::unique_lock<std::mutex> lock;
  Console& console;
};
HeldConsole console();

struct Wording {
  std::string_view noun, verb, participle, state;
};
inline constexpr Wording USB_STICK{"USB stick", "Remove", "removed", "removed"};
inline constexpr Wording READ_ONLY_MEDIUM{"install media", "Detach", "detached", "gone"};

/// Records the text in the event log and prints it between blank lines on the console.
void say(EventLog& log, std::string_view text);

/// The disk of the USB stick mounted at `mount_point`, when the machine will not boot from it
/// again and was not started from read-only media.
std::optional<std::string> stick_to_remove(bool boots_from_disks, std::string_view bootparams,
                                           std::string_view mnttab, std::string_view mount_point);

/// Whether the medium is still attached; a failure counts as attached, with one warning a wait.
using Check = std::function<Result<bool>()>;

/// Ends when the first check finds the medium gone, or after the instruction when Enter is
/// pressed, the marker exists once an interval has passed, or a later check finds it gone.
void wait_until_gone(Console& console, EventLog& log, const Wording& words, const Path& marker,
                     Duration interval, const Check& check, Clock& clock);

Result<bool> disk_attached(const Runner& runner, std::string_view disk);
Result<bool> iso_attached(const Runner& runner);

/// The step of the storage phase, holding the console for its whole wait.
void await_media(const Runner& runner, EventLog& log, bool boots_from_disks,
                 std::string_view bootparams, const Path& state_dir, Clock& clock = system_clock());

}  // namespace corvel::setupd::detach
