/*
 * Asks the reservoir tool for its sizes while holding the guard, and reads the answer into four
 * counts. The `LABELS` table drives the parsing: it says which printed label fills which field and
 * in what order missing ones are reported. Failures of the run and of the parsing alike come back
 * as a `ReservoirError` inside the general `Error`.
 */
#include "corveld-cn-platform/vesprix/reservoir.hpp"

#include <array>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/one_of.hpp"
#include "corvel-record/table.hpp"
#include "corveld-cn-platform/tool.hpp"
#include "corveld-cn-platform/tool_failure.hpp"
#include "corveld-cn-platform/vesprix/zfs_tables.hpp"

namespace corvel::cn_platform {
namespace {

Error reservoir_failure(ReservoirError::Kind kind) {
  return Error::of(ReservoirError{std::move(kind)});
}

// Pairs a label as printed, colon included, with the field it fills, so that a new size needs only
// a field and a table entry.
struct Label {
  std::string_view text;
  uint64_t ReservoirState::* field;
};

/// In the order in which a missing one is reported.
constexpr std::array<Label, 4> LABELS = {{
    {"Free MiB:", &ReservoirState::free_mib},
    {"Allocated MiB:", &ReservoirState::alloc_mib},
    {"Transient Allocated MiB:", &ReservoirState::transient_alloc_mib},
    {"Size limit MiB:", &ReservoirState::limit_mib},
}};

// Expects a label that is not empty, as the length less one would wrap around. "Free MiB:" becomes
// "Free MiB".
std::string without_colon(std::string_view label) {
  return std::string(label.substr(0, label.size() - 1));
}

}  // namespace

CORVEL_RECORD(ReservoirState, FIELD(free_mib), FIELD(alloc_mib), FIELD(transient_alloc_mib),
              FIELD(limit_mib));

std::string ReservoirError::message() const {
  return std::visit(
      record::Overloaded{
          [](const Spawn& e) { return spawn_failure_text(e.program, e.source); },
          [](const Exit& e) { return exit_failure_text(e.program, e.exit_status, e.stderr_text); },
          [](const MissingField& e) {
            return fmt::format("rsrvrctl query output missing field: {}", e.label);
          },
          [](const NotANumber& e) {
            return fmt::format("rsrvrctl value for {} is not a number: {}", e.label, e.value);
          },
      },
      kind);
}

const ReservoirError* reservoir_error_in(const Error& error) {
  return error.find<ReservoirError>();
}

Result<ReservoirState> parse_query(std::string_view text) {
  ReservoirState state;
  // Kept apart from the values because 0 is a valid size and cannot stand for a missing line.
  std::array<bool, LABELS.size()> seen{};
  for (const auto line : lines(text)) {
    const auto halves = split_once(line, "\t");
    if (!halves) continue;
    const auto label = trim(halves->first);
    const auto value = trim(halves->second);
    for (size_t i = 0; i < LABELS.size(); ++i) {
      // The whole label has to match, so "Transient Allocated MiB:" is not taken for "Allocated
      // MiB:". When a label is repeated, the last value wins.
      if (label != LABELS[i].text) continue;
      const auto number = read_unsigned(value);
      if (!number) {
        return reservoir_failure(
            ReservoirError::NotANumber{without_colon(LABELS[i].text), std::string(value)});
      }
      state.*LABELS[i].field = *number;
      seen[i] = true;
    }
  }
  // Goes by table order, not input order: with the allocated and limit lines both absent, the
  // error names "Allocated MiB".
  for (size_t i = 0; i < LABELS.size(); ++i) {
    if (!seen[i])
      return reservoir_failure(ReservoirError::MissingField{without_colon(LABELS[i].text)});
  }
  return state;
}

std::optional<Result<ReservoirState>> ReservoirTool::query_unless_busy() const {
  // The permit lives until the function returns, so it covers the whole run. An empty result means
  // busy, which callers must keep apart from a failed query; a second query running at the same
  // time also causes it. A thread that already has the lock from `hold` must not call this, since
  // trying a `std::mutex` one owns is undefined behaviour.
  std::unique_lock permit(gate_, std::try_to_lock);
  if (!permit) return std::nullopt;
  auto ran = run_tool({.argv = {bin_.native(), "-q"}, .inherit_stdin = true, .timeout = 60s});
  if (!ran) return reservoir_failure(ReservoirError::Spawn{bin_, std::move(ran.error())});
  if (!ran->status.success()) {
    return reservoir_failure(ReservoirError::Exit{bin_, ran->status, from_utf8_lossy(ran->err)});
  }
  return parse_query(from_utf8_lossy(ran->out));
}

}  // namespace corvel::cn_platform
