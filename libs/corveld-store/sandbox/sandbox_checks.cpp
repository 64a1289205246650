// The checks of a new sandbox, its labels and its metadata, and the row it becomes.
#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/sandbox/sandbox.hpp"

namespace corvel::store {

namespace {

// These limits count bytes, not characters, and are inclusive: a value of 1024 bytes passes as
// metadata, and text made of two-byte characters reaches that limit at 512 of them.
constexpr size_t MAX_LABEL_KEY_BYTES = 63;
constexpr size_t MAX_LABEL_VALUE_BYTES = 255;
constexpr size_t MAX_METADATA_KEY_BYTES = 128;
constexpr size_t MAX_METADATA_VALUE_BYTES = 1024;

// Takes one character off the front per pass, which is what ends the loop. The view is a copy, so
// the caller's text stays whole. Empty text holds no control character.
bool holds_control(std::string_view text) {
  while (!text.empty())
    if (is_control(pop_char(text))) return true;
  return false;
}

// The empty key is turned away first, because `all_of` is true for an empty range. `team/ci`
// passes, while `team ci` fails on the space.
bool is_label_key(std::string_view key) {
  if (key.empty() || key.size() > MAX_LABEL_KEY_BYTES) return false;
  return std::ranges::all_of(
      key, [](char c) { return is_alnum(c) || c == '-' || c == '_' || c == '.' || c == '/'; });
}

}  // namespace

// Stops at the first fault, in key order. The key is checked before the value, so the value's
// message quotes only a key that has passed. An empty value is allowed.
Result<> validate_sandbox_labels(const std::map<std::string, std::string>& labels) {
  if (labels.size() > MAX_SANDBOX_LABELS)
    return conflict("A sandbox can have at most {} labels.", MAX_SANDBOX_LABELS);
  for (const auto& [key, value] : labels) {
    if (!is_label_key(key))
      return conflict(
          "Label key \"{}\" must be 1 to {} bytes of letters, digits, `-`, `_`, `.` "
          "and `/`.",
          key, MAX_LABEL_KEY_BYTES);
    if (value.size() > MAX_LABEL_VALUE_BYTES || holds_control(value))
      return conflict("Label \"{}\" must be at most {} bytes with no control characters.", key,
                      MAX_LABEL_VALUE_BYTES);
  }
  return {};
}

Result<> validate_sandbox_metadata(const std::map<std::string, std::string>& metadata) {
  if (metadata.size() > MAX_SANDBOX_METADATA)
    return conflict("A sandbox can have at most {} metadata entries.", MAX_SANDBOX_METADATA);
  for (const auto& [key, value] : metadata) {
    // The message leaves the key out, as it may be overlong or hold control characters.
    if (key.empty() || key.size() > MAX_METADATA_KEY_BYTES || holds_control(key))
      return conflict("A metadata key must be 1 to {} bytes with no control characters.",
                      MAX_METADATA_KEY_BYTES);
    // Looser than for labels: line breaks and tabs may stand in a value, and only NUL is refused.
    if (value.size() > MAX_METADATA_VALUE_BYTES || value.find('\0') != std::string::npos)
      return conflict("Metadata \"{}\" must be at most {} bytes and contain no NUL.", key,
                      MAX_METADATA_VALUE_BYTES);
  }
  return {};
}

// Each `TRY` returns the first error, so one fault is reported at a time.
Result<> NewSandbox::validate() const {
  TRY(check_sandbox_name("sandbox name", name));
  TRY(validate_sandbox_labels(labels));
  TRY(validate_sandbox_metadata(metadata));
  return spec.validate();
}

// Callable only on an rvalue, since it moves the name, spec, labels and metadata out and leaves
// the source spent. It checks nothing, so `validate` belongs before it. The lifecycle is copied as
// it stands: a `deadline_at` must already be in it. With `now` at 12:00, the create has until
// 12:10 to finish.
Sandbox NewSandbox::into_row(Uuid id, Time now) && {
  return {.id = id,
          .tenant_id = tenant_id,
          .project_id = project_id,
          .name = std::move(name),
          .instance_id = instance_id,
          .parent_id = parent_id,
          .spec = std::move(spec),
          .lifecycle = lifecycle,
          .state = SandboxState::Creating,
          .generation = 1,
          .transition_deadline = now + SANDBOX_TRANSITION_DEADLINE,
          .created_at = now,
          .updated_at = now,
          .state_changed_at = now,
          .last_activity_at = now,
          .labels = std::move(labels),
          .metadata = std::move(metadata),
          .parent_snapshot_id = parent_snapshot_id,
          .created_by = created_by};
}

}  // namespace corvel::store
