// The form is narrower than the document. Before any save the operator is told what it cannot
// carry, by emitting the freshly seeded state and comparing that with what was loaded.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "corvel-record/value.hpp"

namespace corvel::config::tui {

/// The lists hold JSON Pointers in byte order, and name only the outermost place that differs.
struct LoadReport {
  std::vector<std::string> lost;
  std::vector<std::string> changed;
  std::vector<std::string> added;

  /// Unset for a document that has no canonical form.
  std::optional<std::string> loaded_words;
  std::optional<std::string> reemitted_words;

  /// A save would keep the document's hash.
  bool identical = false;

  size_t casualties() const { return lost.size() + changed.size(); }
};

/// `loaded` is already normalized.
LoadReport round_trip_report(const record::Value& loaded, record::Value reemitted);

}  // namespace corvel::config::tui
