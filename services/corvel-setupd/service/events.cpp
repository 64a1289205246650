/*
 * Keeps the install's log lines in memory, copied to a file when there is a path, together with
 * the install's state. A pushed text is split into lines, and each is stamped, appended to the
 * file and then added to the entries, where its offset is its index. A reader passes back
 * `next_offset` to get only what was added since.
 */
#include "corvel-setupd/service/events.hpp"

#include <fcntl.h>

#include "corvel-base/descriptor.hpp"
#include "corvel-base/unicode.hpp"

namespace corvel::setupd {
namespace {

std::vector<ApplyEvent> read_back(const Path& path) {
  auto text = read_file(path);
  if (!text || !is_valid_utf8(*text)) return {};

  std::vector<ApplyEvent> entries;
  for (std::string_view line : log_lines(*text)) {
    ApplyEvent entry{.offset = entries.size()};
    // Splits at the first space, the one push_line writes after the timestamp: "T1 disk ready"
    // gives `at` "T1" and `line` "disk ready". Without a space the whole line is kept and `at`
    // stays empty.
    if (const auto space = line.find(' '); space != std::string_view::npos) {
      entry.at = line.substr(0, space);
      entry.line = line.substr(space + 1);
    } else {
      entry.line = line;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

Result<> append(const Path& path, std::string_view record) {
  const auto file = TRY(open_file(path, O_WRONLY | O_CREAT | O_APPEND, 0666));
  // One write, so that the lines of two pushers never mix.
  return write_all(file.get(), record);
}

}  // namespace

// The views point into `text`, which must outlive them.
std::vector<std::string_view> log_lines(std::string_view text) {
  std::vector<std::string_view> found;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // "a\r\nb\r" gives "a" and "b\r": the last "\r" has no "\n" after it and stays.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    found.push_back(line);
  }
  return found;
}

EventLog::EventLog(std::optional<Path> log_path, Clock& clock)
    : log_path_(std::move(log_path)), clock_(clock) {
  if (log_path_) entries_ = read_back(*log_path_);
}

void EventLog::push(std::string_view text) {
  for (std::string_view line : log_lines(text)) push_line(line);
}

void EventLog::push_line(std::string_view line) {
  std::string at = clock_.now().to_rfc3339();
  if (log_path_) {
    if (auto appended = append(*log_path_, fmt::format("{} {}\n", at, line)); !appended) {
      // Goes to add and not to push_line, which would try the same file again and could recurse
      // without end. The line itself is still kept in memory below.
      add(clock_.now().to_rfc3339(), fmt::format("warning: cannot append to {}: {}",
                                                 log_path_->string(), appended.error().joined()));
    }
  }
  add(std::move(at), line);
}

void EventLog::add(std::string at, std::string_view line) {
  std::lock_guard lock(mutex_);
  entries_.push_back(
      ApplyEvent{.offset = entries_.size(), .at = std::move(at), .line = std::string(line)});
}

EventPage EventLog::since(uint64_t offset) const {
  std::lock_guard lock(mutex_);
  // With 3 entries, offset 10 becomes 3: an empty page whose `next_offset` is 3.
  const size_t from = std::min<uint64_t>(offset, entries_.size());
  return EventPage{.events = {entries_.begin() + static_cast<ptrdiff_t>(from), entries_.end()},
                   .next_offset = entries_.size(),
                   .state = state_};
}

InstallState EventLog::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void EventLog::set_state(InstallState state) {
  std::lock_guard lock(mutex_);
  state_ = state;
}

bool EventLog::transition(InstallState expected, InstallState next) {
  std::lock_guard lock(mutex_);
  // Compared and set under one lock, so of two callers moving on from the same state only one gets
  // true.
  if (state_ != expected) return false;
  state_ = next;
  return true;
}

}  // namespace corvel::setupd
