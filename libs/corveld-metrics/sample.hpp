// One measurement taken on a compute node: a value of one metric schema, for one identity, at one
// instant. The schema name and the identity together address a series.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/one_of.hpp"

namespace corvel::metrics {

/// The name of a metric schema, such as "corvel.cpu_per_zone", held as given.
struct SchemaName {
  std::string value;
  auto operator<=>(const SchemaName&) const = default;
  CORVEL_DESCRIBED;
};

struct SampleIdentity {
  Uuid cn_id;
  std::optional<Uuid> tenant_id;  ///< None for host-only metrics.
  std::optional<Uuid> project_id;
  std::optional<Uuid> instance_id;
  std::optional<std::string> series;  ///< Range queries take none for the empty label.
  std::optional<std::string> device;  ///< Independent of `series`.
  CORVEL_DESCRIBED;
};

/// Only a cumulative counter is bucketed as deltas; both gauges as the bucket's last value.
struct Datum {
  struct CumulativeU64 {
    uint64_t value = 0;
    CORVEL_DESCRIBED;
  };
  struct GaugeF64 {
    double value = 0;
    CORVEL_DESCRIBED;
  };
  struct GaugeU64 {
    uint64_t value = 0;
    CORVEL_DESCRIBED;
  };
  CORVEL_ONE_OF(Datum, CumulativeU64, GaugeF64, GaugeU64);

  bool is_counter() const { return is<CumulativeU64>(); }

  /// The value as a double, the integers rounded to the nearest.
  double as_double() const;
};

struct Sample {
  SchemaName schema;
  SampleIdentity identity;
  Time timestamp;
  Datum datum;
  CORVEL_DESCRIBED;
};

struct SampleBatch {
  std::vector<Sample> samples;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::metrics

template <>
struct fmt::formatter<corvel::metrics::SchemaName> {
  constexpr auto parse(fmt::format_parse_context& context) {
    // Width and fill are accepted and ignored: the name is written as it is.
    auto it = context.begin();
    while (it != context.end() && *it != '}') ++it;
    return it;
  }
  auto format(const corvel::metrics::SchemaName& name, fmt::format_context& context) const {
    return fmt::format_to(context.out(), "{}", name.value);
  }
};
