/*
 * Checks how an id and a list of names become the label shown to an operator, including records
 * with no name and with an empty one.
 */
#include "corvel-admin-client/named.hpp"

#include <gtest/gtest.h>

#include "corvel-admin-client/types/compute.hpp"
#include "corvel-admin-client/types/core.hpp"

namespace corvel::admin {
namespace {

using client::label;

TEST(Named, ALabelIsTheShortIdAndTheFirstName) {
  const Uuid id = *Uuid::parse("0F1E2D3C-0000-4000-8000-000000000001");
  const Package package{.id = id, .name = "web", .version = 3};

  // The versioned name comes first, so the label takes "web@3" and not "web".
  EXPECT_EQ(names_of(package), (client::Names{"web@3", "web"}));
  EXPECT_EQ(label(package), "0f1e2d3c web@3");
  // No name means no separator; the empty name of the `ApiKeyView` below keeps it.
  EXPECT_EQ(label(MigrationRecord{.id = id}), "0f1e2d3c");
  EXPECT_EQ(label(LegacyVm{.vesprix_uuid = id}), "0f1e2d3c");
  EXPECT_EQ(label(LegacyVm{.alias = "db", .vesprix_uuid = id}), "0f1e2d3c db");
  EXPECT_EQ(label(ApiKeyView{.id = id}), "0f1e2d3c ");
}

}  // namespace
}  // namespace corvel::admin
