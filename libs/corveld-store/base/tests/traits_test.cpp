/*
 * Checks how traits are parsed from text, written back, and limited in size and number. A value is
 * a boolean, a string or a list of strings, and its shown form must parse to the same value again.
 * Arguments of the form key=value pass through the same parsing before the limits apply, and
 * requests get a lower count limit than stored sets.
 */
#include "corveld-store/base/traits.hpp"

#include <gtest/gtest.h>

#include "corvel-base/text.hpp"
#include "corvel-record/json.hpp"

namespace corvel::store {
namespace {

// Gives the error message, or an empty string on success.
std::string refusal(const auto& outcome) {
  return outcome ? "" : outcome.error().message();
}

Traits numbered(int count) {
  // The keys k0, k1 and so on are distinct, so the map holds exactly count entries.
  Traits traits;
  for (int i = 0; i < count; ++i) traits.emplace(fmt::format("k{}", i), true);
  return traits;
}

TEST(Traits, TextsReadAsTheirKindAndComeBack) {
  // Only a bare "true" is a boolean; quotes make it a string. In the last row the 1 rules out a
  // JSON list of strings, so the text is split at the comma and the quotes around a stay in the
  // value.
  const struct {
    std::string text, json, shown;
  } cases[] = {
      {"true", "true", "true"},
      {"True", R"("True")", "True"},
      {"42", R"("42")", "42"},
      {R"("true")", R"("true")", R"("true")"},
      {" x", R"(" x")", R"(" x")"},
      {"[abc", R"("[abc")", "[abc"},
      {R"("[x]")", R"("[x]")", R"("[x]")"},
      {"\"", R"("\"")", R"("\"")"},
      {"[a, true]", R"(["a","true"])", "[a,true]"},
      {R"([ "a,b", "c" ])", R"(["a,b","c"])", R"(["a,b","c"])"},
      {R"(["a",1])", R"(["\"a\"","1"])", R"(["\"a\"","1"])"},
  };
  for (const auto& [text, json, shown] : cases) {
    const auto value = TraitValue::parse(text).value();
    EXPECT_EQ(record::to_json(value), json);
    EXPECT_EQ(value.to_string(), shown);
    EXPECT_EQ(TraitValue::parse(shown).value(), value);
    EXPECT_EQ(record::from_json<TraitValue>(json).value(), value);
  }
}

TEST(Traits, ArgumentsAreHeldToTheRules) {
  const std::string bad_string = "k: a trait string must be 1 to 128 bytes with no control";
  // The 32 repeats of "a," leave an empty 33rd item, and the count is reported before that item.
  const std::pair<std::string, std::string> cases[] = {
      {"k", "k: expected key=value"},
      {"a b=1", R"(trait key "a b" must be 1 to 64 characters)"},
      {"=1", R"(trait key "" must)"},
      {repeat("k", 65) + "=1", "trait key"},
      {"k=", bad_string},
      {"k=[a,]", bad_string},
      {R"(k=["a\nb"])", bad_string},
      {"k=" + repeat("x", 129), bad_string},
      {"k=[ ]", "k: a list trait needs at least one value"},
      {"k=[" + repeat("a,", 32) + "]", "k: a list trait holds 1 to 32 strings"},
      {R"(k="a"b")", R"(k: "a"b": trailing characters)"},
  };
  for (const auto& [argument, message] : cases)
    EXPECT_EQ(refusal(parse_trait_arg(argument)).substr(0, message.size()), message);

  EXPECT_TRUE(parse_trait_arg(repeat("k", 64) + "=\"" + repeat("x", 128) + "\""));
  // Only the first "=" separates key from value, a later argument replaces an earlier one with the
  // same key, and output is sorted by byte, which puts Z before a.
  EXPECT_EQ(format_traits(*parse_traits({"a=1", "Z=[x]", "a=b=c"})), "Z=[x] a=b=c");
}

TEST(Traits, RequestsLeaveRoomForTheClassKeys) {
  EXPECT_TRUE(validate_traits(numbered(32)));
  EXPECT_EQ(refusal(validate_traits(numbered(33))), "at most 32 traits");
  EXPECT_EQ(refusal(validate_traits({{"k", TraitValue::List{}}})),
            "k: a list trait holds 1 to 32 strings");

  // Requests stop at 30 of the 32 places and may not set "disk-class" themselves.
  EXPECT_TRUE(validate_request_traits(numbered(30)));
  EXPECT_TRUE(refusal(validate_request_traits(numbered(31))).starts_with("at most 30 traits:"));
  EXPECT_TRUE(refusal(validate_request_traits({{"disk-class", true}})).starts_with("disk-class "));
}

}  // namespace
}  // namespace corvel::store
