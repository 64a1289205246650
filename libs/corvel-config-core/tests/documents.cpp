/*
 * Builds the inputs of the resolver tests and shortens their results for comparison. An example is
 * read from disk, parsed and patched as plain JSON, and only then turned into the typed answers
 * and facts that `resolve` takes. A failure on the way goes through `must`, which throws the
 * joined error and so ends the test. The path to the examples is relative, so the tests depend on
 * their working directory.
 */
#include "corvel-config-core/tests/documents.hpp"

#include <stdexcept>

#include "corvel-base/file.hpp"
#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corvel-record/json.hpp"

namespace corvel::config::test {
namespace {

using record::Value;

template <class T>
T must(Result<T> result) {
  if (!result) throw std::runtime_error(result.error().joined());
  return std::move(result).take();
}

void apply(Value& target, const Value& patch) {
  if (!patch.is_object()) {
    target = patch;
    return;
  }

  // A scalar or null gives way to an empty object, so a patch can build nested members that the
  // document lacks.
  if (!target.is_array() && !target.is_object()) target = record::Object{};
  for (const auto& [key, change] : patch.members()) {
    if (auto* elements = target.as_array()) {
      size_t index = must(parse_int<size_t>(key));
      // An index equal to the size appends: key '3' adds a fourth element to three. A larger index
      // makes `at` throw. A null change sets an element to null; it deletes only members of
      // objects.
      if (index == elements->size()) elements->emplace_back();
      apply(elements->at(index), change);
    } else if (change.is_null()) {
      target.as_object()->take(key);
    } else {
      // Setting the member to its present value yields a reference to write through, also for a
      // key that was missing.
      apply(target.set(key, target[key]), change);
    }
  }
}

}  // namespace

// Every single quote is replaced, so neither the text nor an example file read through here may
// contain an apostrophe.
Value json(std::string_view text) {
  return must(record::from_json(replace_all(text, "'", "\"")));
}

std::string example(std::string_view name) {
  return must(read_file(fmt::format("../../examples/{}.json", name)));
}

Value patched(Value document, std::string_view patch) {
  apply(document, json(patch));
  return document;
}

Answers answers_of(const Value& document) {
  return must(answers_from_value(document));
}

Plan plan_of(const Value& answers, const Value& facts) {
  return resolve(answers_of(answers), must(record::from_value<Facts>(facts)));
}

Plan example_plan(std::string_view site, std::string_view answers_patch,
                  std::string_view facts_patch) {
  return plan_of(patched(json(example(fmt::format("{}/answers", site))), answers_patch),
                 patched(json(example(fmt::format("{}/facts", site))), facts_patch));
}

// A path that does not start with `prefix` is printed whole.
std::string summary(const std::vector<Finding>& findings, std::string_view prefix) {
  return join(findings, " ", [&](const Finding& finding) {
    return fmt::format("{}@{}", finding.code,
                       strip_prefix(finding.path, prefix).value_or(finding.path));
  });
}

}  // namespace corvel::config::test
