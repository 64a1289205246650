/*
 * Fixes the two written forms of a Limit, plain text and JSON. Both cover the full uint64_t range
 * and keep 0 and UINT64_MAX apart from unlimited, but only the text form ignores the case of the
 * word.
 */
#include "corveld-store/base/limits.hpp"

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"

namespace corvel::store {
namespace {

TEST(Limit, TextForm) {
  // One above UINT64_MAX is refused, not wrapped or clamped. A leading plus is fine; a minus,
  // surrounding spaces or trailing characters are not.
  const std::pair<std::string, std::optional<Limit>> cases[] = {
      {"unlimited", Limit::unlimited()},
      {"UNLIMITED", Limit::unlimited()},
      {"Unlimited", Limit::unlimited()},
      {"0", Limit::of(0)},
      {"+12", Limit::of(12)},
      {"18446744073709551615", Limit::of(UINT64_MAX)},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1.0", std::nullopt},
      {"0x10", std::nullopt},
      {"unlimitedx", std::nullopt},
  };
  for (const auto& [text, limit] : cases) {
    auto parsed = Limit::parse(text);
    if (limit) {
      EXPECT_EQ(parsed.value(), *limit) << text;
      // Whatever spelling was read, the text written from it must parse back to an equal limit.
      EXPECT_EQ(Limit::parse(parsed->to_string()).value(), *limit);
    } else {
      EXPECT_EQ(parsed.error().message(),
                fmt::format("expected a number or \"unlimited\", got \"{}\"", text));
    }
  }
}

TEST(Limit, JsonForm) {
  EXPECT_EQ(record::to_json(Limit::of(0)), "0");
  EXPECT_EQ(record::to_json(Limit::unlimited()), R"("unlimited")");
  EXPECT_EQ(record::from_json<Limit>(R"("unlimited")").value(), Limit::unlimited());
  EXPECT_EQ(record::from_json<Limit>("18446744073709551615").value(), Limit::of(UINT64_MAX));
  // In JSON the word must be exactly lowercase, and null does not stand for unlimited.
  for (auto refused : {R"("Unlimited")", "-1", "1.5", "null", "18446744073709551616"})
    EXPECT_FALSE(record::from_json<Limit>(refused)) << refused;
}

}  // namespace
}  // namespace corvel::store
