// A compute node's own sandbox settings. A setting the override leaves unset inherits its
// cluster default (`sandbox.*_default`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "corvel-record/described.hpp"

namespace corvel::store {

inline constexpr uint64_t MAX_SANDBOX_MAX_PER_NODE = 50;

struct CnSandboxOverride {
  std::optional<bool> enabled;
  std::optional<uint64_t> max_per_node;
  /// A fraction of physical memory from 0.0 to 1.0, whatever the name says.
  std::optional<float> reservoir_percent;
  bool operator==(const CnSandboxOverride&) const = default;
  CORVEL_DESCRIBED;

  /// The first set field that fails its check, by its JSON key, and why.
  std::optional<std::pair<std::string_view, std::string>> check() const;
};

/// 1 to 50: none, or the message.
std::optional<std::string> check_max_per_node(uint64_t value);

/// A finite fraction from 0.0 to 1.0: none, or the message.
std::optional<std::string> check_reservoir_percent(float value);

}  // namespace corvel::store
