// The host's VM memory reservoir: its sizes as `rsrvrctl -q` prints them, and the tool's handle.
//
// A query and a resize of the reservoir must not overlap, so the handle holds a guard of one
// permit. A query only ever tries the guard: while a resize holds it, the query is skipped rather
// than waited for.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "corvel-base/file.hpp"
#include "corvel-base/process.hpp"
#include "corvel-base/result.hpp"
#include "corvel-record/described.hpp"

namespace corvel::cn_platform {

/// Sizes in MiB.
struct ReservoirState {
  uint64_t free_mib = 0;
  uint64_t alloc_mib = 0;
  uint64_t transient_alloc_mib = 0;
  uint64_t limit_mib = 0;
  CORVEL_DESCRIBED;
};

struct ReservoirError {
  struct Spawn {
    Path program;
    Error source;
  };
  struct Exit {
    Path program;
    ExitStatus exit_status;
    std::string stderr_text;
  };
  struct MissingField {
    std::string label;  ///< without its colon: "Free MiB"
  };
  struct NotANumber {
    std::string label;
    std::string value;  ///< trimmed
  };
  using Kind = std::variant<Spawn, Exit, MissingField, NotANumber>;
  Kind kind;

  std::string message() const;
};

const ReservoirError* reservoir_error_in(const Error& error);

/// Lines of a label, a tab and a count: "Free MiB:", "Allocated MiB:", "Transient Allocated
/// MiB:" and "Size limit MiB:", in any order. The first value that is not a number fails at once;
/// then the first label missing, in that order.
Result<ReservoirState> parse_query(std::string_view text);

class ReservoirTool {
 public:
  ReservoirTool() = default;
  explicit ReservoirTool(Path bin) : bin_(std::move(bin)) {}

  const Path& bin() const { return bin_; }

  /// The guard's one permit, for a resize; held until the lock is dropped.
  std::unique_lock<std::mutex> hold() const { return std::unique_lock(gate_); }

  /// Runs `rsrvrctl -q` under the guard; nothing when the guard is held elsewhere.
  std::optional<Result<ReservoirState>> query_unless_busy() const;

 private:
  Path bin_ = "/usr/lib/rsrvrctl";
  mutable std::mutex gate_;
};

}  // namespace corvel::cn_platform
