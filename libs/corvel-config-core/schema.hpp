// The JSON Schemas (draft 07) of the documents that people and other programs write, and the walk
// that uses one to find misspelled keys, which the reader passes over in silence.
#pragma once

#include <vector>

#include "corvel-config-core/finding.hpp"
#include "corvel-record/value.hpp"

namespace corvel::config {

record::Value answers_schema();
record::Value facts_schema();

/// A warning for every key that the answers document does not declare, sorted by path.
std::vector<Finding> unknown_fields(const record::Value& answers);

}  // namespace corvel::config
