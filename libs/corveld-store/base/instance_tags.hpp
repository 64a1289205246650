// Instance tags: free-form labels by which firewall rules and load balancers select instances.
// The rules run on a create's tags, on every replacement of them, and on each tag target.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "corvel-base/result.hpp"

namespace corvel::store {

using InstanceTags = std::map<std::string, std::string>;

inline constexpr size_t MAX_INSTANCE_TAGS = 32;
inline constexpr size_t MAX_TAG_KEY_BYTES = 63;
inline constexpr size_t MAX_TAG_VALUE_BYTES = 255;

/// At most 32 tags; keys of 1 to 63 letters, digits and `_ . : / -` that begin with a letter or
/// digit; values of at most 255 bytes without control characters. The first broken rule, in key
/// order, is the conflict.
Result<> validate_instance_tags(const InstanceTags& tags);

/// Whether `tags` hold `key`, with `value` when one is asked for.
bool tags_match(const InstanceTags& tags, std::string_view key,
                const std::optional<std::string_view>& value);

}  // namespace corvel::store
