/*
 * Checks an instance's tags and matches them against a selector. Validation goes through the map
 * in key order and returns the first broken rule as a conflict whose text says what to change.
 * Matching is a plain lookup that does not validate its arguments.
 */
#include "corveld-store/base/instance_tags.hpp"

#include <algorithm>

#include "corveld-store/base/store_error.hpp"

namespace corvel::store {
namespace {

// Spelled out as ASCII ranges because std::isalnum depends on the locale and is undefined for a
// negative char. Bytes of a multi-byte UTF-8 letter are refused.
bool is_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool is_key_byte(char c) {
  return is_alnum(c) || c == '_' || c == '.' || c == ':' || c == '/' || c == '-';
}

/// C0, DEL and C1 (U+0080 to U+009F, which UTF-8 writes as 0xC2 and 0x80 to 0x9F).
bool has_control(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, a byte such as 0xC3 would be negative and pass for a control below
    // 0x20 without this cast.
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7f) return true;
    if (byte == 0xc2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9f) return true;
    }
  }
  return false;
}

}  // namespace

Result<> validate_instance_tags(const InstanceTags& tags) {
  if (tags.size() > MAX_INSTANCE_TAGS) {
    return conflict("An instance can have at most {} tags. Remove some tags and try again.",
                    MAX_INSTANCE_TAGS);
  }
  for (const auto& [key, value] : tags) {
    if (key.empty() || key.size() > MAX_TAG_KEY_BYTES) {
      return conflict("Tag key \"{}\" must be between 1 and {} bytes long.", key,
                      MAX_TAG_KEY_BYTES);
    }
    // front() needs a non-empty key, which the length check above ensures.
    if (!is_alnum(key.front())) {
      return conflict("Tag key \"{}\" must start with a letter or a digit.", key);
    }
    if (!std::ranges::all_of(key, is_key_byte)) {
      return conflict(
          "Tag key \"{}\" can only contain letters, digits, and the characters _ . : / -", key);
    }
    if (value.size() > MAX_TAG_VALUE_BYTES) {
      return conflict("The value of tag \"{}\" must be at most {} bytes long.", key,
                      MAX_TAG_VALUE_BYTES);
    }
    if (has_control(value)) {
      return conflict("The value of tag \"{}\" cannot contain control characters.", key);
    }
  }
  return {};
}

bool tags_match(const InstanceTags& tags, std::string_view key,
                const std::optional<std::string_view>& value) {
  // The map's default ordering has no lookup by string_view, hence the temporary string.
  auto tag = tags.find(std::string(key));
  // Without a value the key alone decides; an empty value is still a value and matches only an
  // empty tag.
  return tag != tags.end() && (!value || tag->second == *value);
}

}  // namespace corvel::store
