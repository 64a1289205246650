#include "corvel-cli-core/print.hpp"

#include <ostream>

#include <gtest/gtest.h>

namespace corvel::cli {
namespace {

TEST(Print, TheOutputStreamWritesAtOnceAmongThePrinters) {
  testing::internal::CaptureStdout();
  output_stream() << "step " << 1;
  print_raw(" | ");
  output_stream().put('x');
  print_raw(" | ");
  output_stream() << std::endl;
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "step 1 | x | \n");
}

}  // namespace
}  // namespace corvel::cli
