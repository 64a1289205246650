// The one byte form of a document, on which every program must agree: compact JSON with the keys in
// byte order, integers only, and no null members.
#pragma once

#include <string>

#include "corvel-base/result.hpp"
#include "corvel-config-core/answers/answers.hpp"
#include "corvel-config-core/plan/plan.hpp"
#include "corvel-record/value.hpp"

namespace corvel::config {

/// The cause when a raw value holds a number with a fraction or an exponent. The typed documents
/// hold integers only, so their canonical forms cannot fail.
struct CanonicalizeError {
  std::string number;

  std::string message() const;
};

/// Removes every member that is null, at any depth. Null elements of arrays stay.
void normalize_nulls(record::Value& value);

/// The same, after removing the sealed material of a top-level `secrets` object.
void normalize(record::Value& value);

/// The canonical bytes of the value as it stands, without normalising it.
Result<std::string> canonicalize(const record::Value& value);

std::string canonicalize_answers(const Answers& answers);

/// Any setup document but a plan.
std::string canonicalize_document(record::AnyRef document);

/// Without the findings, whose wording may change without changing what was approved.
std::string canonicalize_plan(const Plan& plan);

}  // namespace corvel::config
