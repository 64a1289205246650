#include "corvel-cli-core/show.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-cli-core/cli_error.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-record/value.hpp"

namespace corvel::cli {
namespace {

constexpr size_t MOST_FLATTENED_MEMBERS = 8;
constexpr size_t MOST_FLATTENED_BYTES = 512;

Cell scalar(const record::Value& value) {
  if (value.is_null()) return {};
  if (auto text = value.as_string()) return unless_empty(*text);
  return value.to_string();
}

Fields fields_of(const record::Value& object) {
  Fields fields;
  for (const auto& [key, value] : object.members()) {
    if (!value.is_object()) {
      fields.push_back({key, scalar(value)});
    } else if (value.members().size() > MOST_FLATTENED_MEMBERS ||
               value.to_string().size() > MOST_FLATTENED_BYTES) {
      fields.push_back({key, fmt::format("<{} keys; use -j>", value.members().size())});
    } else {
      for (const auto& inner : value.members())
        fields.push_back({key + "." + inner.key, scalar(inner.value)});
    }
  }
  return fields;
}

std::vector<std::string_view> requested_names(const OutputArgs& output) {
  std::vector<std::string_view> names;
  if (!output.output) return names;

  for (auto piece : split(*output.output, ",")) {
    if (!trim(piece).empty()) names.push_back(trim(piece));
  }
  return names;
}

/// The columns that `--sort` names, without the hyphen that reverses one.
std::vector<std::string_view> sorted_names(const OutputArgs& output) {
  std::vector<std::string_view> names;
  if (!output.sort) return names;

  for (auto piece : split(*output.sort, ",")) {
    if (const auto name = trim_start(trim(piece), '-'); !name.empty()) names.push_back(name);
  }
  return names;
}

std::string_view name_of(const Field& field) {
  return trim(field.key);
}

Result<Field> field_named(const Fields& fields, std::string_view name) {
  const auto found = std::ranges::find(fields, name, name_of);
  if (found != fields.end()) return *found;
  return usage_error("unknown field {}; known fields: {}", quote(name),
                     join(fields, ", ", name_of));
}

void add_keys(const record::Type& type, Fields& keys) {
  for (const auto& member : type.fields) {
    if (member.is_flattened) {
      add_keys(*member.type, keys);
    } else {
      keys.push_back({std::string(member.key)});
    }
  }
}

/// Whether a value of this type can have the member at `path`: "key", or "key.inner".
bool may_hold(const record::Type& type, std::string_view path) {
  using enum record::Kind;
  if (type.kind == Optional || type.kind == Box) return may_hold(*type.element, path);
  if (type.kind == Newtype) return may_hold(*type.fields.front().type, path);
  if (type.kind == Json || type.kind == Map || type.kind == Union || type.kind == Custom)
    return true;

  const auto halves = split_once(path, ".");
  return std::ranges::any_of(type.fields, [&](const record::Field& member) {
    if (member.is_flattened) return may_hold(*member.type, path);
    if (!halves) return member.key == path;
    const auto& [key, inner] = *halves;
    return member.key == key && may_hold(*member.type, inner);
  });
}

}  // namespace

std::string render_kv(const Fields& fields) {
  size_t width = 0;
  for (const auto& field : fields) width = std::max(width, display_width(scrub(field.key)));

  std::string text;
  for (const auto& field : fields) {
    const auto key = scrub(field.key);
    text += key + std::string(width - display_width(key) + 2, ' ') + field.value.shown() + '\n';
  }
  return text;
}

Result<std::string> render_show(const Fields& fields, const OutputArgs& output) {
  if (!output.output) return render_kv(fields);

  Fields selected;
  for (auto name : requested_names(output)) selected.push_back(TRY(field_named(fields, name)));
  return render_kv(selected);
}

Result<std::string> render_record(record::AnyRef value, const OutputArgs& output) {
  const auto raw = record::to_value(value);
  if (!raw.is_object()) return scrub(raw.to_string()) + '\n';
  return render_show(fields_of(raw), output);
}

Result<> show(const OutputArgs& output, record::AnyRef value) {
  if (!TRY(emit(output, value))) print_raw(TRY(render_record(value, output)));
  return {};
}

Result<> show(const OutputArgs& output, record::AnyRef value, const Fields& fields) {
  if (!TRY(emit(output, value))) print_raw(TRY(render_show(fields, output)));
  return {};
}

Result<> check_fields(const OutputArgs& output, const Fields& layout) {
  TRY(output.format());
  TRY(render_show(layout, output));
  for (auto name : sorted_names(output)) TRY(field_named(layout, name));
  return {};
}

Result<> check_fields(const OutputArgs& output, const record::Type& type) {
  TRY(output.format());

  Fields keys;
  add_keys(type, keys);
  std::ranges::sort(keys, {}, &Field::key);
  for (auto name : requested_names(output)) {
    if (!may_hold(type, name)) TRY(field_named(keys, name));
  }
  for (auto name : sorted_names(output)) {
    if (!may_hold(type, name)) TRY(field_named(keys, name));
  }
  return {};
}

Result<> show_result(const OutputArgs& output, record::AnyRef value) {
  return show_result(output, value, fields_of(record::to_value(value)));
}

Result<> show_result(const OutputArgs& output, record::AnyRef value, Fields fields) {
  for (auto name : requested_names(output)) {
    if (!field_named(fields, name)) fields.push_back({std::string(name)});
  }
  return show(output, value, fields);
}

}  // namespace corvel::cli
