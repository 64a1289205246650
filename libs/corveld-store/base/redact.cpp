/*
 * Decides by an entry's key whether its value is secret, and overwrites such values in flat string
 * maps and in JSON trees. Both walkers ask is_secret_key, so a new secret name is added there
 * once. The comparison of two secrets is handed to the crypto library.
 */
#include "corveld-store/base/redact.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-crypto/secrets.hpp"

namespace corvel::store {

bool is_secret_key(std::string_view key) {
  constexpr std::string_view endings[] = {"_pw",           "token",         "token_key",
                                          "api_key",       "access_key_id", "connection_string",
                                          "authorization", "ticket",        "put_url"};
  const auto lower = ascii_lower(key);
  // A view into `lower`, which must outlive it.
  const std::string_view text = lower;
  if (text.contains("password") || text.contains("secret")) return true;
  if (std::ranges::any_of(endings, [&](auto ending) { return text.ends_with(ending); }))
    return true;
  // The prefix is what makes these two endings count: "corvel:signing_key" is secret,
  // "signing_key" alone is not.
  return text.starts_with("corvel:") && (text.ends_with("_key") || text.ends_with("_credentials"));
}

void redact_metadata(std::map<std::string, std::string>& metadata) {
  for (auto& [key, value] : metadata) {
    if (is_secret_key(key)) value = REDACTED;
  }
}

void redact_json_secrets(record::Value& value) {
  if (auto* elements = value.as_array()) {
    for (auto& element : *elements) redact_json_secrets(element);
  } else if (auto* members = value.as_object()) {
    for (auto& [key, member] : *members) {
      // A secret key's value is replaced whole, even an object or array, so the walk does not go
      // down into it. Null stays null, which still shows that nothing was set.
      if (!is_secret_key(key))
        redact_json_secrets(member);
      else if (!member.is_null())
        member = std::string(REDACTED);
    }
  }
}

bool constant_time_eq(std::string_view left, std::string_view right) {
  return crypto::constant_time_equal(left, right);
}

}  // namespace corvel::store
