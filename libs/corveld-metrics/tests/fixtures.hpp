// What the tests of this library share: instants, ids and samples in a line each.
#pragma once

#include <string>

#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-metrics/sample.hpp"

namespace corvel::metrics::testing {

inline Time at(std::string_view text) {
  return Time::parse(text).value();
}

inline Uuid id(int n) {
  return Uuid::parse(fmt::format("00000000-0000-4000-8000-{:012}", n)).value();
}

inline const Time T0 = at("2026-12-21T00:00:00Z");

inline Sample counter(Time when, uint64_t value, SampleIdentity identity = {.cn_id = id(1)}) {
  return {{"corvel.cpu"}, std::move(identity), when, Datum::CumulativeU64{value}};
}

inline Sample gauge(Time when, double value, SampleIdentity identity = {.cn_id = id(1)}) {
  return {{"corvel.cpu"}, std::move(identity), when, Datum::GaugeF64{value}};
}

}  // namespace corvel::metrics::testing
