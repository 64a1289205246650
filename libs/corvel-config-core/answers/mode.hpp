// A document never states its mode: it follows from the form of the datacenter layer and the
// number of node sections.
#pragma once

#include <optional>
#include <string>

#include "corvel-base/result.hpp"
#include "corvel-config-core/answers/answers.hpp"
#include "corvel-record/described.hpp"

namespace corvel::config {

enum class Mode { Genesis, Join, Standalone };
CORVEL_DESCRIBED_ENUM(Mode);

enum class DatacenterForm { Definition, Reference };
CORVEL_DESCRIBED_ENUM(DatacenterForm);

/// The cause of a failure of the two functions below.
struct ModeError {
  enum class Kind { BothForms, EmptyLayer, StandaloneNodeCount };

  Kind kind;
  size_t node_count = 0;

  std::string message() const;
};

Result<Mode> derive_mode(const Answers& answers);

/// Nothing when the document has no datacenter layer.
Result<std::optional<DatacenterForm>> datacenter_form(const Answers& answers);

}  // namespace corvel::config
