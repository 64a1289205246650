// The admin API's copies of two store enumerations are parsed on the command line; they must offer
// the store's names and help, in its order.
#include <gtest/gtest.h>

#include "corvel-admin-client/types/control.hpp"
#include "corvel-admin-client/types/shared/storage-deployments.hpp"
#include "corveld-store/base/fault_tolerance.hpp"
#include "corveld-store/infra/fdb_approval.hpp"

namespace corvel::admin {
namespace {

template <class Copy, class Store>
void expect_same_values() {
  ASSERT_EQ(record::cli_names<Copy>(), record::cli_names<Store>());
  const auto copies = record::members_of<Copy>();
  const auto stores = record::members_of<Store>();
  for (size_t i = 0; i < copies.size(); ++i) {
    EXPECT_EQ(record::cli_help(copies[i]), record::cli_help(stores[i])) << i;
  }
}

TEST(InfraValues, AdminCopiesOfferTheStoreNamesAndHelp) {
  expect_same_values<FdbTopologyOperation, store::FdbTopologyOperation>();
  expect_same_values<FaultTolerance, store::FaultTolerance>();
}

}  // namespace
}  // namespace corvel::admin
