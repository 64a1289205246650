// The apex names of served DNS zones.
#include "corveld-store/net/dns_zone_name.hpp"

#include <gtest/gtest.h>

namespace corvel::store {
namespace {

// Runs zone names through the validator and compares the exact refusal. The character check comes
// before the label check, so "x..Y" is refused for its capital letter and not for its empty label.
// A single trailing dot counts as an empty label.
TEST(ValidateDnsZoneName, LowerCaseLabelsWithNoneEmpty) {
  // One letter longer than DNS allows a label to be; the validator does not look at label length,
  // so the name passes.
  const std::string long_label(64, 'x');
  const struct {
    std::string name, want;
  } cases[] = {
      {"a", "ok"},
      {"dc1.example.com", "ok"},
      {"-edge." + long_label + ".net", "ok"},
      {"", "zone name is empty"},
      {"Example.com", R"(zone name "Example.com" contains characters outside [a-z0-9.-])"},
      {"a_b.com", R"(zone name "a_b.com" contains characters outside [a-z0-9.-])"},
      {"*.com", R"(zone name "*.com" contains characters outside [a-z0-9.-])"},
      {"a b", R"(zone name "a b" contains characters outside [a-z0-9.-])"},
      {"caf\xc3\xa9.fr", "zone name \"caf\xc3\xa9.fr\" contains characters outside [a-z0-9.-]"},
      {"x..Y", R"(zone name "x..Y" contains characters outside [a-z0-9.-])"},
      {"tab\t", R"(zone name "tab\t" contains characters outside [a-z0-9.-])"},
      {"example.com.", R"(zone name "example.com." has an empty label)"},
      {".example.com", R"(zone name ".example.com" has an empty label)"},
      {"example..com", R"(zone name "example..com" has an empty label)"},
      {".", R"(zone name "." has an empty label)"},
  };
  // The tab appears escaped in the refusal, while the two bytes of the accented letter appear as
  // they are.
  for (const auto& c : cases) {
    auto checked = validate_dns_zone_name(c.name);
    EXPECT_EQ(checked ? "ok" : checked.error().message(), c.want) << c.name;
  }
}

}  // namespace
}  // namespace corvel::store
