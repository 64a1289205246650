#include "corvel-client-core/error.hpp"

#include <gtest/gtest.h>

namespace corvel::client {
namespace {

TEST(Secrets, AreHiddenInEveryFormThatAReplyQuotesThemIn) {
  const std::string_view key = R"(k"y\/+ %9)";
  for (const auto& [text, hidden] : std::initializer_list<std::pair<std::string, std::string>>{
           {R"(a k"y\/+ %9 b)", "a <redacted> b"},
           {R"({"key": "k\"y\\/+ %9"})", R"({"key": "<redacted>"})"},
           {R"(in "k\"y\\/+ %9, and")", R"(in "<redacted>, and")"},
           {"k%22y%5C%2F%2B+%259 k%22y%5c/%2b%20%259", "<redacted> <redacted>"},
           {"k%22y%5C%2F%2B+%25", "k%22y%5C%2F%2B+%25"},
           {"nothing here", "nothing here"},
       }) {
    EXPECT_EQ(hide_secrets(text, {key, ""}), hidden) << text;
  }
}

}  // namespace
}  // namespace corvel::client
