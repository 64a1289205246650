/*
 * Checks the endpoint table from two sides. A list of paths goes through route(), each with the
 * operation and the leftover segments it must give. The table's rows are then compared with the
 * record types and the success status that their operations stand for, and those that take path
 * parameters must name their variable after the record's key.
 */
#include "corvel-setupd/api/endpoints.hpp"

#include <gtest/gtest.h>

namespace corvel::setupd::api {
namespace {

TEST(Route, FindsTheRowOfAPathAndWhatItsVariableTook) {
  struct Case {
    std::string_view path;
    std::optional<Operation> operation;
    std::vector<std::string> rest;
  };
  // What the variable takes is split at slashes and stays percent-encoded, as "a%20b.woff" shows.
  // A trailing slash, another letter case or nothing after "/assets/" finds no row.
  const Case cases[] = {
      {"/", Operation::Index, {}},
      {"/v1/apply", Operation::Apply, {}},
      {"/v1/apply/retry", Operation::ApplyRetry, {}},
      {"/v1/apply/events", Operation::ApplyEvents, {}},
      {"/assets/index.js", Operation::Asset, {"index.js"}},
      {"/assets/fonts/a%20b.woff", Operation::Asset, {"fonts", "a%20b.woff"}},
      {"/assets/", std::nullopt, {}},
      {"/assets", std::nullopt, {}},
      {"/v1/apply/", std::nullopt, {}},
      {"/v1/Status", std::nullopt, {}},
      {"", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    auto found = route(c.path);
    // Has to be an ASSERT: the loop reads *c.operation below, which is valid once both sides are
    // known to agree.
    ASSERT_EQ(found.has_value(), c.operation.has_value()) << c.path;
    if (!found) continue;
    EXPECT_EQ(found->operation, *c.operation) << c.path;
    EXPECT_EQ(found->rest, c.rest) << c.path;
  }
}

TEST(Endpoints, HoldTheTypesOfTheirSignatures) {
  EXPECT_EQ(endpoint(Operation::Apply).input_type, record::type_of<ApplyRequest>);
  EXPECT_EQ(endpoint(Operation::Apply).reply_type, record::type_of<StatusResponse>);
  EXPECT_EQ(endpoint(Operation::Facts).reply_type, record::type_of<config::Facts>);
  EXPECT_EQ(endpoint(Operation::Index).reply_type, nullptr);
  EXPECT_EQ(success_status(endpoint(Operation::ApplyRetry).reply), 202);

  for (const Endpoint& row : ENDPOINTS) {
    if (row.input != Input::PathParams) continue;
    // Stops the test before fields[0] is read from a record with no fields.
    ASSERT_EQ(row.input_type->fields.size(), 1u) << row.operation_id;
    std::string_view name = row.input_type->fields[0].key;
    // In the format string "{{" and "}}" are literal braces, so the key "path" asks for a path
    // ending in "{path:.*}".
    EXPECT_TRUE(row.path.ends_with(fmt::format("{{{}:.*}}", name))) << row.operation_id;
  }
}

}  // namespace
}  // namespace corvel::setupd::api
