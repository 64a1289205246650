/*
 * Describes a node's sandbox override for JSON and checks its values. The two free functions each
 * judge one plain value and return a message on failure; check() applies them to the fields that
 * are set and adds the field's name.
 */
#include "corveld-store/base/sandbox_node.hpp"

#include <cmath>

#include "corvel-base/format.hpp"
#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_RECORD(CnSandboxOverride, omit_absent, exact_f32,
              doc("The per-node sandbox override. A `None` field inherits the cluster default."),
              FIELD(enabled).doc("Whether this node takes sandbox jobs."),
              FIELD(max_per_node).doc("Sandboxes this node runs at once."),
              FIELD(reservoir_percent)
                  .doc("Share of physical memory held in the reservoir for sandbox guests."));

std::optional<std::string> check_max_per_node(uint64_t value) {
  // The subtraction folds both bounds into one test: 50 gives 49 and passes, 51 gives 50 and
  // fails, and 0 wraps round to the largest uint64_t and fails too.
  if (value - 1 < MAX_SANDBOX_MAX_PER_NODE) return std::nullopt;
  return fmt::format("must be 1 to {}", MAX_SANDBOX_MAX_PER_NODE);
}

std::optional<std::string> check_reservoir_percent(float value) {
  // Takes a fraction, not a percentage: 0.8 passes and 80 is refused, as are NaN and the
  // infinities.
  if (std::isfinite(value) && value >= 0.0f && value <= 1.0f) return std::nullopt;
  return "must be a fraction from 0.0 to 1.0";
}

// Stops at the first failure, so with both values out of range only max_per_node is reported. The
// returned name views a string literal and does not depend on this object's lifetime.
std::optional<std::pair<std::string_view, std::string>> CnSandboxOverride::check() const {
  if (max_per_node) {
    if (auto message = check_max_per_node(*max_per_node))
      return std::pair{std::string_view("max_per_node"), std::move(*message)};
  }
  if (reservoir_percent) {
    if (auto message = check_reservoir_percent(*reservoir_percent))
      return std::pair{std::string_view("reservoir_percent"), std::move(*message)};
  }
  return std::nullopt;
}

}  // namespace corvel::store
