/*
 * Turns a document into the bytes that get hashed. Typed documents become a generic value, lose
 * their sealed secrets and null members, and are then written as JSON. A raw value takes the other
 * path through `canonicalize`, which refuses non-integers but removes nothing, so its nulls remain
 * in the output.
 */
#include "corvel-config-core/canonical/canonical.hpp"

#include "corvel-record/json.hpp"

namespace corvel::config {
namespace {

using record::Value;

Result<> require_integers(const Value& value) {
  if (value.is_number() && !value.is_integer()) {
    return Error::of(CanonicalizeError{value.to_string()});
  }
  // The first offending number ends the search, so the error names only that one.
  for (const Value& element : value.elements()) TRY(require_integers(element));
  for (const auto& member : value.members()) TRY(require_integers(member.value));
  return {};
}

// The compact form of a generic value already has sorted keys and the minimal escapes.
std::string normalized_bytes(Value document) {
  normalize(document);
  return record::to_json(document);
}

}  // namespace

std::string CanonicalizeError::message() const {
  return fmt::format("non-integer number {} cannot be canonicalized (integers only, D6)", number);
}

void normalize_nulls(Value& value) {
  if (auto* elements = value.as_array()) {
    for (Value& element : *elements) normalize_nulls(element);
  } else if (auto* members = value.as_object()) {
    // Nulls go first, then the remaining members are searched. An object emptied this way stays:
    // `{"a":{"b":null}}` becomes `{"a":{}}`.
    members->erase_if([](const record::Member& member) { return member.value.is_null(); });
    for (auto& member : *members) normalize_nulls(member.value);
  }
}

void normalize(Value& value) {
  // Only the top level is searched, and `secrets` keeps its other members.
  if (Value* secrets = value.find("secrets"); secrets && secrets->is_object()) {
    secrets->as_object()->take("sealed");
  }
  normalize_nulls(value);
}

Result<std::string> canonicalize(const Value& value) {
  TRY(require_integers(value));
  return record::to_json(value);
}

std::string canonicalize_answers(const Answers& answers) {
  return canonicalize_document(answers);
}

std::string canonicalize_document(record::AnyRef document) {
  return normalized_bytes(record::to_value(document));
}

std::string canonicalize_plan(const Plan& plan) {
  Value document = record::to_value(plan);
  document.as_object()->take("findings");
  return normalized_bytes(std::move(document));
}

}  // namespace corvel::config
