// The install's one record of progress and of its state. Every line is appended to "apply.log" as
// it is added, and that file is read back when the service starts again, so the numbering of lines
// carries on across the storage restart.
//
// Shared by the request handlers, the install run and the output pumps of its commands; each call
// takes the lock only to add, copy or compare, never while it writes the file.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "corvel-base/clock.hpp"
#include "corvel-base/file.hpp"
#include "corvel-setupd/api/documents.hpp"
#include "host-resources/cmd/run.hpp"

namespace corvel::setupd {

using api::ApplyEvent;
using api::InstallState;

struct EventPage {
  std::vector<ApplyEvent> events;
  uint64_t next_offset = 0;
  InstallState state = InstallState::AwaitingApproval;
};

class EventLog : public host_resources::cmd::LineLog {
 public:
  /// Reads back the lines of `log_path`; a file that is missing or unreadable gives none. Without a
  /// path the lines stay in memory.
  explicit EventLog(std::optional<Path> log_path, Clock& clock = system_clock());

  /// One line for each line of the text; an empty text adds nothing.
  void push(std::string_view text);
  void push_line(std::string_view line) override;

  /// Every line from `offset` on; past the end, none, and `next_offset` is the count.
  EventPage since(uint64_t offset) const;

  InstallState state() const;
  void set_state(InstallState state);
  /// Moves the state from `expected` to `next`; false, and nothing changes, from any other.
  bool transition(InstallState expected, InstallState next);

 private:
  void add(std::string at, std::string_view line);

  std::optional<Path> log_path_;
  Clock& clock_;
  mutable std::mutex mutex_;
  std::vector<ApplyEvent> entries_;
  InstallState state_ = InstallState::AwaitingApproval;
};

/// The lines of a text as the log takes them: split at "\n", a "\r" before it dropped, and no line
/// for the end of the text.
std::vector<std::string_view> log_lines(std::string_view text);

}  // namespace corvel::setupd
