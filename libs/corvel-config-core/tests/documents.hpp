// Documents for tests: the shipped examples, changed by small patches.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "corvel-config-core/resolve/resolve.hpp"
#include "corvel-record/value.hpp"

namespace corvel::config::test {

/// JSON with single quotes in the place of double ones, which reads better in a table.
record::Value json(std::string_view text);

/// The text of examples/<name>.json.
std::string example(std::string_view name);

/// Applies a JSON merge patch. An object also patches an array, with indices as its keys.
record::Value patched(record::Value document, std::string_view patch);

Answers answers_of(const record::Value& document);
Plan plan_of(const record::Value& answers, const record::Value& facts);

/// The plan of examples/<site>/, with its two documents patched.
Plan example_plan(std::string_view site, std::string_view answers_patch = "{}",
                  std::string_view facts_patch = "{}");

/// "code@path" for each finding, parted by spaces, without a leading `prefix` of the path.
std::string summary(const std::vector<Finding>& findings, std::string_view prefix = "");

}  // namespace corvel::config::test
