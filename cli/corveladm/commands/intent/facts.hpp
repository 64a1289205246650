// Which host facts a candidate answers document is resolved against.
#pragma once

#include "corvel-base/file.hpp"
#include "corvel-record/value.hpp"
#include "corveladm/names.hpp"

namespace corveladm::intent {

struct FactsArgs {
  std::optional<Path> facts;
  bool gather = false;

  void declare(Args& a);
};

struct ResolvedFacts {
  std::string note_line;     ///< Tells the operator the source, before the plan.
  std::string source_label;  ///< The source in a few words.

  /// Absent for the snapshot that was committed with the active revision.
  std::optional<record::Value> facts_doc;
};

Result<ResolvedFacts> resolve_facts(const FactsArgs& args);

}  // namespace corveladm::intent
