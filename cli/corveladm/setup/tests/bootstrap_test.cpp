/*
 * Checks two decisions of the bootstrap: whether the founder is replaced through a pivot, and
 * which host name it reports.
 */
#include "corveladm/setup/bootstrap.hpp"

#include <gmock/gmock.h>

#include "corvel-record/json.hpp"

namespace corveladm::setup {
namespace {

TEST(FounderPivot, RunsUnlessSingleNodeOrAdopted) {
  EXPECT_TRUE(founder_pivot_runs({.fdb_ip = "10.0.0.2"}));
  EXPECT_FALSE(founder_pivot_runs({.fdb_ip = "10.0.0.2", .single_node = true}));
  // More than one FoundationDB peer marks a cluster that was adopted, so there is no pivot.
  EXPECT_FALSE(founder_pivot_runs({.fdb_ip = "10.0.0.2:4500,10.0.0.3:4500"}));
}

TEST(FounderHostname, IsTheConsoleNamesFirstLabelOnASingleNode) {
  const struct {
    std::optional<std::string> console;
    bool single_node;
    std::string hostname;
  } cases[] = {
      {"hn1.lab", true, "\"hn1\""},  {"hn1", true, "\"hn1\""},        {"10.0.0.7", true, "\"old\""},
      {"hn1.lab", false, "\"old\""}, {std::nullopt, true, "\"old\""},
  };
  for (const auto& c : cases) {
    auto payload = record::from_json<record::Value>(R"({"hostname":"old"})").take();
    set_founder_hostname(payload, {.console_name = c.console, .single_node = c.single_node});
    EXPECT_EQ(record::to_json(payload["hostname"]), c.hostname) << c.console.value_or("-");
  }
}

}  // namespace
}  // namespace corveladm::setup
