/*
 * Checks which names are accepted, what form they take, and how the owner is cut from them. Both
 * tests compare text, so that accepted names and error messages fit in one table.
 */
#include "dns-provider/names.hpp"

#include <gmock/gmock.h>

#include "corvel-base/text.hpp"

namespace corvel::dns {
namespace {

using ::testing::HasSubstr;
using Cases = std::initializer_list<std::pair<std::string, std::string>>;

// The brackets mark both ends of an accepted name, so a leftover space or dot fails even though
// the tests only look for a substring.
std::string shown(const Result<std::string>& result) {
  return result ? '<' + *result + '>' : result.error().message();
}

TEST(DnsNames, AreCanonicalOrRefused) {
  // 126 times two characters and one more make 253, the longest name allowed. A final dot does not
  // count; another letter is too much.
  const auto longest = repeat("a.", 126) + 'a';
  for (const auto& [name, expected] : Cases{
           {"\t_Acme-Challenge.123.Example.. ", "<_acme-challenge.123.example>"},
           {longest + '.', '<' + longest + '>'},
           {longest + 'a', "DNS name is empty or too long"},
           {"...", "DNS name is empty or too long"},
           {repeat("a", 63), '<' + repeat("a", 63) + '>'},
           {repeat("a", 64), "is not a valid DNS name"},
           {"A..b", R"("a..b" is not a valid DNS name)"},
           {"-a.b", "is not a valid DNS name"},
           {"a-.b", "is not a valid DNS name"},
           {"*.b", "is not a valid DNS name"},
           {"é.b", "is not a valid DNS name"},
       }) {
    EXPECT_THAT(shown(canonical_fqdn(name)), HasSubstr(expected));
  }
}

TEST(DnsNames, HaveAnOwnerOnlyInsideTheZone) {
  for (const auto& [name, expected] : Cases{
           {"zone.test.", "<@>"},
           {"_acme-challenge.www.zone.test", "<_acme-challenge.www>"},
           {"badzone.test", R"(challenge name "badzone.test" is not inside zone "zone.test")"},
           {".zone.test", "is not inside zone"},
           {"a.Zone.test", "is not inside zone"},
       }) {
    // The zone keeps its final dot here, which `relative_owner` removes. Case is not adjusted, so
    // "a.Zone.test" is refused.
    EXPECT_THAT(shown(relative_owner("zone.test.", name)), HasSubstr(expected));
  }
}

}  // namespace
}  // namespace corvel::dns
