/*
 * Pins how draw_seq hands out numbers: it returns the counter's current value and then advances
 * it, until the counter reaches its maximum.
 */
#include "corveld-store/mem/core/sequence.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "corveld-store/base/store_error.hpp"

namespace corvel::store::mem {
namespace {

TEST(DrawSeq, NumbersFromZeroAndRefusesAtTheTopWithoutWrapping) {
  uint64_t counter = 0;
  EXPECT_EQ(draw_seq(counter, "full").value(), 0U);
  EXPECT_EQ(draw_seq(counter, "full").value(), 1U);
  EXPECT_EQ(counter, 2U);

  // The largest number handed out is max - 1; a counter standing at max means exhausted and stays
  // there, so no number is reused.
  counter = std::numeric_limits<uint64_t>::max() - 1;
  EXPECT_EQ(draw_seq(counter, "full").value(), std::numeric_limits<uint64_t>::max() - 1);
  const auto refused = draw_seq(counter, "job seq overflow (operationally unreachable)");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().find<StoreError>()->to_string(),
            "store backend error: job seq overflow (operationally unreachable)");
  EXPECT_EQ(counter, std::numeric_limits<uint64_t>::max());
}

}  // namespace
}  // namespace corvel::store::mem
