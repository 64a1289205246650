// One record for a person: aligned lines of key and value.
#pragma once

#include <string>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-cli-core/cell.hpp"
#include "corvel-cli-core/output.hpp"
#include "corvel-record/any_ref.hpp"

namespace corvel::cli {

struct Field {
  std::string key;
  Cell value;
};

/// A show layout: `Fields{{"id", silo.id}, {"created_at", silo.created_at}}`.
using Fields = std::vector<Field>;

/// The lines, with keys and values scrubbed.
std::string render_kv(const Fields& fields);

/// The same for the fields that `--output` names, or for all.
Result<std::string> render_show(const Fields& fields, const OutputArgs& output);

/// The same for a record without a layout: its members by key, small objects flattened.
Result<std::string> render_record(record::AnyRef value, const OutputArgs& output);

/// Prints the record as JSON or YAML when asked to, and otherwise by `render_record`.
Result<> show(const OutputArgs& output, record::AnyRef value);

/// Prints the record as JSON or YAML when asked to, and otherwise its `fields`.
Result<> show(const OutputArgs& output, record::AnyRef value, const Fields& fields);

// A command that prints what it has created or changed must not fail over its flags once the change
// is made. It calls `check_fields` before its request, and `show_result` after it.

/// Refuses contradictory flags, and `--output` and `--sort` names that are not among the keys of
/// `layout`.
Result<> check_fields(const OutputArgs& output, const Fields& layout);

/// The same for a record that is shown without a layout.
Result<> check_fields(const OutputArgs& output, const record::Type& type);

template <class T>
Result<> check_fields(const OutputArgs& output) {
  return check_fields(output, *record::type_of<T>);
}

/// As `show`, but a field that this particular record lacks prints as "-".
Result<> show_result(const OutputArgs& output, record::AnyRef value);
Result<> show_result(const OutputArgs& output, record::AnyRef value, Fields fields);

}  // namespace corvel::cli
