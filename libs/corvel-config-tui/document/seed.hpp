// Opening the interview on an existing document. What the form can show fills its fields. The rest
// is preserved for every later emission, unless it lies inside a list, whose elements the operator
// may add, remove and renumber; that is reported as lost.
#pragma once

#include "corvel-base/result.hpp"
#include "corvel-config-tui/document/round_trip.hpp"
#include "corvel-config-tui/model/state.hpp"

namespace corvel::config::tui {

struct Seed {
  InterviewState state;
  LoadReport report;
};

/// Fails when the value is no answers document, or has the shape of no mode.
Result<Seed> seed_from(record::Value document);

}  // namespace corvel::config::tui
