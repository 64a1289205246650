// Every operation of the contract is called by some test of the store: `tools/store-ops
// --uncalled` lists none.
#include <gtest/gtest.h>

#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

using namespace std::chrono_literals;

TEST(StoreOps, EveryOperationOfTheContractIsCalledByATest) {
  const auto run =
      run_process({.argv = {"/usr/bin/python3", STORE_OPS, "--uncalled"}, .timeout = 60s});
  ASSERT_TRUE(run && run->status.success()) << (run ? run->err : run.error().message());
  EXPECT_EQ(run->out, "") << "no test of the store calls these operations";
}

}  // namespace
}  // namespace corvel::store::mem
