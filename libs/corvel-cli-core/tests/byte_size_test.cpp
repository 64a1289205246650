#include "corvel-cli-core/byte_size.hpp"

#include <gmock/gmock.h>

namespace corvel::cli {
namespace {

TEST(ParseBytes, ReadsNumbersWithBinaryUnits) {
  for (auto [text, bytes] : std::initializer_list<std::pair<const char*, uint64_t>>{
           {"5.", 5},
           {"1ib", 1},
           {".5K", 512},
           {" 1.5 KiB ", 1536},
           {"0.9999kb", 1023},
           {"20G", 21474836480},
           {"1.0000000000000000000000000000000000000000K", 1024},
           {"16383.99999999999999999999P", UINT64_MAX},
           {"18446744073709551615", UINT64_MAX},
       }) {
    EXPECT_EQ(parse_bytes(text).ok(), bytes) << text;
  }
}

TEST(ParseBytes, RefusesWhatIsNoSize) {
  for (const char* text :
       {"", ".", "K", "-1", "1km", "1Ki", "1.2.3K", "16384P", "18446744073709551616"}) {
    EXPECT_EQ(
        parse_bytes(text).error().message(),
        fmt::format("\"{}\" is not a size; write bytes, or a number with K, M, G, or T", text));
  }
  EXPECT_EQ(parse_bytes("1.0").error().message(), "\"1.0\": bytes must be a whole number");
}

}  // namespace
}  // namespace corvel::cli
