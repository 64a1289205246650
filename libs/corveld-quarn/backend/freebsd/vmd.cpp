/*
 * Supplies the small parts the FreeBSD backend shares: names and paths made from a VM's UUID,
 * error wrappers, a splitter for output and a formatter for log lines. LineSplitter alone keeps
 * state between calls: push() hands out finished chunks and finish() gives up what is left at the
 * end.
 */
#include "corveld-quarn/backend/freebsd/vmd.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <unistd.h>

#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"
#include "corveld-quarn/error.hpp"

namespace corvel::quarn::freebsd {
namespace {

/// A log line; its members stand in byte order, as readers of these logs expect.
struct LogLine {
  std::string hostname;
  uint8_t level = 0;
  std::string msg;
  std::string name;
  uint32_t pid = 0;
  std::string stream;
  std::string time;
  uint8_t v = 0;
  CORVEL_DESCRIBED;
};

CORVEL_RECORD(LogLine, FIELD(hostname), FIELD(level), FIELD(msg), FIELD(name), FIELD(pid),
              FIELD(stream), FIELD(time), FIELD(v));

}  // namespace

CORVEL_RECORD(Runtime, FIELD(taps), FIELD(ruleset));

std::string vm_name(std::string_view uuid) {
  std::string name(uuid);
  std::erase(name, '-');
  return name;
}

Error invalid(std::string_view message) {
  return quarn_error(QuarnError::ZoneConfiguration{std::string(message)});
}

Error io(const Path& path, const Error& source) {
  return io_error(path, source);
}

Error io_at(const Path& path, const Error& source) {
  return io_error(path, source);
}

Path runtime_path(const Uuid& vm) {
  return Path("/var/run/zones") / fmt::format("{}.json", vm);
}

std::vector<std::string> LineSplitter::push(std::string_view bytes) {
  std::vector<std::string> chunks;
  for (const char byte : bytes) {
    pending_ += byte;
    // The line feed counts towards the limit. A line of 4096 bytes is therefore cut before its
    // line feed, which then comes out as a chunk of its own.
    if (byte == '\n' || pending_.size() == MAX_CHUNK) chunks.push_back(std::exchange(pending_, {}));
  }
  return chunks;
}

// Callable on an rvalue only, which marks the splitter as used up.
std::optional<std::string> LineSplitter::finish() && {
  if (pending_.empty()) return std::nullopt;
  return std::move(pending_);
}

std::string log_entry(std::string_view hostname, std::string_view stream, uint8_t level,
                      std::string_view message, Time now) {
  // The nanoseconds are padded to nine digits: 5000 ns is written ".000005000", where unpadded
  // digits would read as half a second.
  const LogLine line{
      .hostname = std::string(hostname),
      .level = level,
      .msg = std::string(message),
      .name = "vmd",
      .pid = static_cast<uint32_t>(getpid()),
      .stream = std::string(stream),
      .time = fmt::format("{}.{:09}Z", now.format("%Y-%m-%dT%H:%M:%S"), now.subsec_nanos()),
      .v = 0,
  };
  return record::to_json(line) + "\n";
}

}  // namespace corvel::quarn::freebsd
