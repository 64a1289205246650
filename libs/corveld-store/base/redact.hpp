// Hiding secrets inside data whose shape is not known: an entry is secret by its key's name, and
// its value becomes "<redacted>". Keys stay; maps keep their entries and arrays their length.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "corvel-record/value.hpp"

namespace corvel::store {

inline constexpr std::string_view REDACTED = "<redacted>";

/// "password" or "secret" anywhere, a few endings such as "token", or the system's own
/// "corvel:..._key" and "corvel:..._credentials", with ASCII letters compared in lower case.
bool is_secret_key(std::string_view key);

void redact_metadata(std::map<std::string, std::string>& metadata);

/// Every non-null value under a secret key, at any depth; a value with no key is never secret.
void redact_json_secrets(record::Value& value);

/// Compares without stopping at the first difference; only the lengths show in the time taken.
bool constant_time_eq(std::string_view left, std::string_view right);

}  // namespace corvel::store
