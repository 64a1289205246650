/*
 * Pins which spellings of a secret hide_secrets replaces with the redaction mark, and that other
 * text stays as it is.
 */
#include "corvel-client-core/error.hpp"

#include <gtest/gtest.h>

namespace corvel::client {
namespace {

TEST(Secrets, AreHiddenInEveryFormThatAReplyQuotesThemIn) {
  // The quote, backslash, slash, plus, blank and percent sign are the characters that JSON and URL
  // escaping write differently, so one key exercises those forms.
  const std::string_view key = R"(k"y\/+ %9)";
  for (const auto& [text, hidden] : std::initializer_list<std::pair<std::string, std::string>>{
           {R"(a k"y\/+ %9 b)", "a <redacted> b"},
           {R"({"key": "k\"y\\/+ %9"})", R"({"key": "<redacted>"})"},
           {R"(in "k\"y\\/+ %9, and")", R"(in "<redacted>, and")"},
           {"k%22y%5C%2F%2B+%259 k%22y%5c/%2b%20%259", "<redacted> <redacted>"},
           {"k%22y%5C%2F%2B+%25", "k%22y%5C%2F%2B+%25"},
           {"nothing here", "nothing here"},
       }) {
    // The empty second secret must match nothing; otherwise the untouched rows would change.
    EXPECT_EQ(hide_secrets(text, {key, ""}), hidden) << text;
  }
}

TEST(Secrets, AreHiddenOnTheBytesAndInTheirOtherEncodings) {
  const std::string_view password = "p\xc3\xa4ss-5s";  // "päss-5s"
  for (const auto& [text, hidden] : std::initializer_list<std::pair<std::string, std::string>>{
           {"realm=\"p\xe4ss-5s\"", "realm=\"<redacted>\""},  // ISO 8859-1
           {"Basic cMOkc3MtNXM=", "Basic <redacted>"},
           {"cMOkc3MtNXM and P\xc3\xa4SS-5S", "<redacted> and <redacted>"},
       }) {
    EXPECT_EQ(hide_secrets(text, {password}), hidden) << text;
  }
  // Letter case does not matter for the plain text: both KEY-AB12 and key-ab12 are hidden for
  // key-AB12.
  EXPECT_EQ(hide_secrets("KEY-AB12 key-ab12 a2V5LUFCMTI=", {"key-AB12"}),
            "<redacted> <redacted> <redacted>");
}

}  // namespace
}  // namespace corvel::client
