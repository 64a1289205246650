/*
 * Checks two scrubbers that, unlike redaction, remove secret entries altogether. One returns a
 * cleaned copy of system information, the other edits a status in place. Both match keys by exact
 * case.
 */
#include "corveld-store/base/scrub.hpp"

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"

namespace corvel::store {
namespace {

record::Value json(std::string_view text) {
  return record::from_json(text).value();
}

TEST(Scrub, Sysinfo) {
  // Removal reaches the top level and the "Boot Parameters" object, not other nested objects.
  // Input that is not an object comes back unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"root_shadow": "x", "rabbitmq": "y", "Hostname": "cn1",
           "Boot Parameters": {"root_shadow": "x", "rabbitmq": "y", "console": "ttyb"}})",
       R"({"Hostname": "cn1", "Boot Parameters": {"console": "ttyb"}})"},
      {R"({"Root_Shadow": "x", "deep": {"root_shadow": "x"}, "Boot Parameters": "root_shadow"})",
       R"({"Root_Shadow": "x", "deep": {"root_shadow": "x"}, "Boot Parameters": "root_shadow"})"},
      {R"(["root_shadow"])", R"(["root_shadow"])"},
      {R"("text")", R"("text")"},
  };
  for (const auto& [sysinfo, scrubbed] : cases)
    EXPECT_EQ(scrub_sysinfo_secrets(json(sysinfo)), json(scrubbed));
}

TEST(Scrub, Status) {
  // Keys ending in "_pw" go only from objects named internal_metadata, at any depth, including one
  // inside another. A string under that name is kept.
  auto status = json(R"({"vms": [{"internal_metadata": {"root_pw": "p", "admin_PW": "q",
                         "pw": "r", "x_pw_y": "s", "nested": {"internal_metadata": {"a_pw": 1}}}}],
                         "internal_metadata": "a_pw", "a_pw": "kept"})");
  scrub_status_secrets(status);
  EXPECT_EQ(status, json(R"({"vms": [{"internal_metadata": {"admin_PW": "q", "pw": "r",
                             "x_pw_y": "s", "nested": {"internal_metadata": {}}}}],
                             "internal_metadata": "a_pw", "a_pw": "kept"})"));
}

}  // namespace
}  // namespace corvel::store
