// Values of the cluster settings and of a node's capacity record, and the error of a change to
// one settings key.
#pragma once

#include <string>
#include <variant>

#include "corvel-record/described.hpp"

namespace corvel::store {

/// Where the control plane keeps its metrics.
enum class MetricsBackend { Memory, Clickhouse };
CORVEL_DESCRIBED_ENUM(MetricsBackend);

/// The address families that a compute node's underlay network offers.
struct UnderlayCapability {
  bool ipv4 = false;
  bool ipv6 = false;
  CORVEL_DESCRIBED;
};

struct ConfigError {
  /// A key text that names no configuration key.
  struct UnknownKey {
    std::string key;
  };
  struct InvalidValue {
    std::string key;  ///< the dotted wire name
    std::string detail;
  };

  std::variant<UnknownKey, InvalidValue> kind;

  std::string to_string() const;
  std::string message() const { return to_string(); }
};

}  // namespace corvel::store
