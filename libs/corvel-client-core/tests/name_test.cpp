/*
 * Pins the edges of the name rule, the wording of its refusals, and the precedence of ids over
 * names.
 */
#include "corvel-client-core/name.hpp"

#include <gtest/gtest.h>

namespace corvel::client {
namespace {

constexpr const char* UUID = "abcdef01-2345-4678-89ab-cdef01234567";

TEST(Name, TakesWhatThePatternTakes) {
  // The last text is a uuid with one more character: the pattern refuses a uuid only as the whole
  // text.
  for (std::string text :
       {std::string("a"), std::string("aB-9c"), std::string(63, 'a'), std::string(UUID) + "x"}) {
    EXPECT_EQ(Name::parse(text).value().to_string(), text);
  }
  for (const char* text : {"", "A1", "1a", "a-", "a_b", "a\n", UUID}) {
    EXPECT_TRUE(Name::parse(text).error().message().starts_with("doesn't match pattern \"^(?!"));
  }
  // 64 underscores break both rules, and the length is what gets reported.
  EXPECT_EQ(Name::parse(std::string(64, '_')).error().message(), "longer than 63 characters");
}

TEST(NameOrId, PrefersTheId) {
  // This text would also pass as a Name, so it shows that the id is tried first.
  EXPECT_EQ(NameOrId::parse("abcdef012345467889abcdef01234567")->to_string(), UUID);
  EXPECT_TRUE(std::holds_alternative<Name>(NameOrId::parse("abcdef01")->value));
  EXPECT_EQ(NameOrId::parse("1a").error().message(), "string conversion failed for all variants");
}

}  // namespace
}  // namespace corvel::client
