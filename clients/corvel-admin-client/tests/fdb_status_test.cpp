// The status that `fdb status --break-glass` parses itself must read as the control plane's
// answer does.
#include "corveld-store/infra/fdb_status.hpp"

#include <gtest/gtest.h>

#include "corvel-admin-client/types/control.hpp"
#include "corvel-base/file.hpp"
#include "corvel-record/json.hpp"

namespace corvel::admin {
namespace {

/// Every member of the answer holds what the status held.
TEST(FdbClusterStatus, TheStoreStatusReadsBackAsTheAnswer) {
  auto document = read_file(fmt::format("{}/status_healthy.json", STORE_FIXTURES)).take();
  auto status = store::FdbClusterStatus::from_status_json(document).take();
  status.process_details.push_back({.address = "10.1.0.15:4500"});

  auto answer = record::from_value<FdbClusterStatus>(record::to_value(status));
  ASSERT_TRUE(answer) << answer.error().message();
  EXPECT_EQ(record::from_value<store::FdbClusterStatus>(record::to_value(*answer)).take(), status);

  status.fault_domain_ha = store::FdbFaultDomainHaEvidence{
      store::FdbFaultDomainHaEvidence::Unverified{.coordinators_observed = 3}};
  answer = record::from_value<FdbClusterStatus>(record::to_value(status));
  ASSERT_TRUE(answer) << answer.error().message();
  EXPECT_EQ(record::from_value<store::FdbClusterStatus>(record::to_value(*answer)).take(), status);
}

}  // namespace
}  // namespace corvel::admin
