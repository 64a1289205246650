/*
 * Tests which tag sets an instance may have and how a tag is looked up. checked reduces a
 * validation result to "ok" or its message, so a whole table can be compared as text. The cases
 * also fix which rule is reported when several are broken.
 */
#include "corveld-store/base/instance_tags.hpp"

#include <gtest/gtest.h>

namespace corvel::store {
namespace {

std::string checked(const InstanceTags& tags) {
  auto result = validate_instance_tags(tags);
  return result ? "ok" : result.error().message();
}

TEST(InstanceTags, TheFirstBrokenRuleInKeyOrder) {
  InstanceTags many;
  // Exactly 32 tags is the largest set that passes.
  for (int i = 0; i < 32; ++i) many[fmt::format("k{}", i)] = "";
  EXPECT_EQ(checked(many), "ok");
  // This 33rd tag also has a bad key, so the expected message shows that the count is tested
  // before the keys.
  many["-bad"] = "";
  EXPECT_EQ(checked(many),
            "conflict: An instance can have at most 32 tags. Remove some tags and try again.");

  struct Case {
    InstanceTags tags;
    std::string result;
  };
  // Limits are in bytes, and 63 and 255 are the longest accepted. "\xc2\x85" is the control
  // character U+0085 in UTF-8, which a test for single bytes below 0x20 would miss, while U+00A0
  // passes. With both values bad, "a" is reported before "b"; for "-" the key's fault comes before
  // the value's.
  const Case cases[] = {
      {{}, "ok"},
      {{{std::string(63, 'k'), std::string(255, 'v')}, {"a:b/c_d.e-f", "\xc2\xa0"}}, "ok"},
      {{{std::string(64, 'k'), ""}},
       fmt::format("conflict: Tag key \"{}\" must be between 1 and 63 bytes long.",
                   std::string(64, 'k'))},
      {{{"", ""}}, "conflict: Tag key \"\" must be between 1 and 63 bytes long."},
      {{{"_a", ""}}, "conflict: Tag key \"_a\" must start with a letter or a digit."},
      {{{"\xc3\xa9t\xc3\xa9", ""}},
       "conflict: Tag key \"\xc3\xa9t\xc3\xa9\" must start with a letter or a digit."},
      {{{"a b", ""}},
       "conflict: Tag key \"a b\" can only contain letters, digits, and the characters _ . : / -"},
      {{{"a", std::string(256, 'v')}},
       "conflict: The value of tag \"a\" must be at most 255 bytes long."},
      {{{"a", "x\ty"}}, "conflict: The value of tag \"a\" cannot contain control characters."},
      {{{"a", "\x7f"}}, "conflict: The value of tag \"a\" cannot contain control characters."},
      {{{"a", "\xc2\x85"}}, "conflict: The value of tag \"a\" cannot contain control characters."},
      {{{"b", "\n"}, {"a", "\n"}},
       "conflict: The value of tag \"a\" cannot contain control characters."},
      {{{"-", "\n"}}, "conflict: Tag key \"-\" must start with a letter or a digit."},
  };
  for (const auto& c : cases) EXPECT_EQ(checked(c.tags), c.result);
}

TEST(InstanceTags, MatchByKeyAndOptionalValue) {
  const InstanceTags tags{{"role", "web"}, {"empty", ""}};
  // Without a value the key alone decides, even when the stored value is empty. Keys and values
  // are both compared with case.
  EXPECT_TRUE(tags_match(tags, "role", std::nullopt));
  EXPECT_TRUE(tags_match(tags, "empty", std::nullopt));
  EXPECT_TRUE(tags_match(tags, "role", "web"));
  EXPECT_FALSE(tags_match(tags, "role", "Web"));
  EXPECT_FALSE(tags_match(tags, "Role", std::nullopt));
}

}  // namespace
}  // namespace corvel::store
