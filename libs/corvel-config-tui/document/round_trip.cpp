/*
 * Compares the loaded document with the one emitted from the form, and reports the places that
 * differ and the fingerprint words of both. The emitted side is normalized first, so that only
 * real differences remain; then diff_values() walks the two trees side by side and fills the
 * lists, which are sorted last.
 */
#include "corvel-config-tui/document/round_trip.hpp"

#include <algorithm>

#include "corvel-config-core/canonical/canonical.hpp"
#include "corvel-config-core/canonical/fingerprint.hpp"
#include "corvel-config-core/finding.hpp"

namespace corvel::config::tui {
namespace {

using record::Value;

// Null past the end makes the tail of the longer array count as missing on the other side.
const Value* element(const Value& array, size_t index) {
  return index < array.elements().size() ? &array.elements()[index] : nullptr;
}

/// One of the two sides may be missing. Elements are compared by position.
void diff_values(const Value* loaded, const Value* emitted, const Pointer& path,
                 LoadReport& report) {
  if (!loaded || !emitted) {
    (loaded ? report.lost : report.added).push_back(path.to_string());
  } else if (loaded->is_array() && emitted->is_array()) {
    // Dropping "a" from ["a", "b"] gives /0 changed and /1 lost.
    for (size_t i = 0; element(*loaded, i) || element(*emitted, i); ++i) {
      diff_values(element(*loaded, i), element(*emitted, i), path / i, report);
    }
  } else if (loaded->is_object() && emitted->is_object()) {
    for (const auto& [key, member] : loaded->members()) {
      diff_values(&member, emitted->find(key), path / key, report);
    }
    for (const auto& [key, member] : emitted->members()) {
      if (!loaded->find(key)) diff_values(nullptr, &member, path / key, report);
    }
  } else if (*loaded != *emitted) {
    // Values of different kinds also end here: an array against an object is one change, without a
    // walk into either.
    report.changed.push_back(path.to_string());
  }
}

}  // namespace

LoadReport round_trip_report(const Value& loaded, Value reemitted) {
  normalize(reemitted);
  auto before = canonicalize(loaded).ok();
  auto after = canonicalize(reemitted).ok();

  // Two documents without a canonical form are equal in being unset, so identical also asks that
  // the first has one.
  LoadReport report{.loaded_words = before.transform(fingerprint_words),
                    .reemitted_words = after.transform(fingerprint_words),
                    .identical = before && before == after};
  diff_values(&loaded, &reemitted, Pointer(), report);
  // Byte order puts /nodes/10 before /nodes/2.
  for (auto* paths : {&report.lost, &report.changed, &report.added}) std::ranges::sort(*paths);
  return report;
}

}  // namespace corvel::config::tui
