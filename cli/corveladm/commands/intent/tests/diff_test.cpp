/*
 * Checks diff_lines against a table of JSON pairs and the exact lines expected for each.
 */
#include "corveladm/commands/intent/diff.hpp"

#include <gtest/gtest.h>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/json.hpp"

namespace corveladm::intent {
namespace {

// Arrays are compared whole, and 1 differs from 1.0. Additions follow the other changes of their
// object, hence /a last. The clipping limit counts characters, not bytes: 70 letters plus two
// quotes make 72 and fit, while 71 letters make 73 and are cut.
TEST(AnswersDiff, NamesEachDifference) {
  const struct {
    std::string before, after;
    std::vector<std::string> lines;
  } cases[] = {
      {R"({"a":{"b":[1]}})", R"({"a":{"b":[1]}})", {}},
      {"1", "1.0", {"~ /: 1 -> 1.0"}},
      {R"({"a":[1,2]})", R"({"a":[1,3]})", {"~ /a: [1,2] -> [1,3]"}},
      {R"({"a":{}})", R"({"a":null})", {"~ /a: {} -> null"}},
      {R"({"b":{"x":1},"c":2})",
       R"({"a":0,"b":{"y":1}})",
       {"- /b/x: 1", "+ /b/y: 1", "- /c: 2", "+ /a: 0"}},
      {"{}", R"({"~/":1})", {"+ /~0~1: 1"}},
      {quote(repeat("é", 70)),
       quote(repeat("é", 71)),
       {fmt::format(R"(~ /: "{}" -> "{}…)", repeat("é", 70), repeat("é", 71))}},
  };
  for (const auto& [before, after, lines] : cases) {
    EXPECT_EQ(diff_lines(*record::from_json(before), *record::from_json(after)), lines);
  }
}

}  // namespace
}  // namespace corveladm::intent
