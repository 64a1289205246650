/*
 * Checks which key names count as secret, and that redaction driven by those names replaces values
 * in place, in a flat map and throughout nested JSON. Values are not inspected: the key alone
 * decides. An equality helper for strings is covered as well.
 */
#include "corveld-store/base/redact.hpp"

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"

namespace corvel::store {
namespace {

TEST(Redact, SecretKeys) {
  // Case is ignored for ASCII letters, so "PASSWÖRD" is not a match. The "_key" ending depends on
  // context: "corvel:fdb_key" is secret, "user_key" is not, and the prefix alone, as in
  // "corvel:key", is not enough.
  const std::pair<std::string, bool> keys[] = {
      {"PASSWORD", true},
      {"Client_Secret", true},
      {"X-Api_Key", true},
      {"PASSWÖRD", false},
      {"password_hash", true},
      {"secret_ref", true},
      {"access_token", true},
      {"refresh_token", true},
      {"tokens", false},
      {"token_count", false},
      {"tokenizer", false},
      {"api-key", false},
      {"pw", false},
      {"root_pw", true},
      {"corvel:fdb_key", true},
      {"corvel:s3_credentials", true},
      {"corvel:key", false},
      {"user_key", false},
      {"CORVEL:X_KEY", true},
      {"s3_put_url", true},
      {"authorization", true},
  };
  for (const auto& [key, secret] : keys) EXPECT_EQ(is_secret_key(key), secret) << key;
}

TEST(Redact, MetadataAndJson) {
  std::map<std::string, std::string> empty;
  redact_metadata(empty);
  EXPECT_TRUE(empty.empty());
  std::map<std::string, std::string> metadata{{"db_password", ""}, {"user", "root"}};
  redact_metadata(metadata);
  EXPECT_EQ(metadata,
            (std::map<std::string, std::string>{{"db_password", "<redacted>"}, {"user", "root"}}));

  auto value = *record::from_json(R"({
    "a": {"b": {"c": {"password": "p", "keep": 1}}},
    "list": [{"api_key": "k", "n": 1}, {"api_key": null}],
    "secret": {"inner": "x"},
    "Password": 42,
    "tokens": ["t1", "t2"],
    "top": "password"})");
  // A secret key loses its whole value, be it an object or a number, but null stays null. The word
  // "password" as a value is left alone.
  redact_json_secrets(value);
  EXPECT_EQ(value, *record::from_json(R"({
    "a": {"b": {"c": {"password": "<redacted>", "keep": 1}}},
    "list": [{"api_key": "<redacted>", "n": 1}, {"api_key": null}],
    "secret": "<redacted>",
    "Password": "<redacted>",
    "tokens": ["t1", "t2"],
    "top": "password"})"));
}

TEST(Redact, ConstantTimeEquality) {
  EXPECT_TRUE(constant_time_eq("", ""));
  EXPECT_TRUE(constant_time_eq("abc", "abc"));
  EXPECT_FALSE(constant_time_eq("abc", "abd"));
  EXPECT_FALSE(constant_time_eq("abc", "abcd"));
}

}  // namespace
}  // namespace corvel::store
