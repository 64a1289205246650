// The quota model's leaf values: the dimensions a limit bounds, one limit, and the layer that gave
// it. The records over them (plans, overrides, caps) are built on these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvel-base/result.hpp"
#include "corvel-record/described.hpp"

namespace corvel::store {

enum class Dimension {
  Projects,
  Instances,
  Vcpus,
  MemoryBytes,
  DiskBytes,
  NatGateways,
  LoadBalancers,
  Filesystems,
  FilesystemBytes,
  ExternalIps,
  Sandboxes,
  SshRelays,
};
CORVEL_DESCRIBED_ENUM(Dimension);

/// The layer that bound a dimension. Messages show its declared name ("StandardPlan").
enum class LimitSource { TrialPlan, StandardPlan, Override, ProjectCap, Service };
CORVEL_DESCRIBED_ENUM(LimitSource);

/// A bound in the dimension's unit, or unlimited. A bound of 0 is a bound.
struct Limit {
  std::optional<uint64_t> bound;

  static Limit unlimited() { return {}; }
  static Limit of(uint64_t bound) { return {bound}; }
  bool is_unlimited() const { return !bound; }

  /// "unlimited" in any case, or decimal digits with an optional "+".
  static Result<Limit> parse(std::string_view text);
  std::string to_string() const;

  bool operator==(const Limit&) const = default;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::store
