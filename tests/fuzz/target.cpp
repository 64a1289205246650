/*
 * Hands libFuzzer's raw bytes to the target's try_input(), whose checks come back to require(),
 * which aborts at the first broken promise so that the fuzzer records a crash.
 */
#include "fuzz/target.hpp"

#include <cstdint>
#include <cstdlib>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"

namespace corvel::fuzz {

void require(bool holds, std::string_view promise, std::string_view evidence) {
  if (holds) return;

  // The evidence is quoted because it may hold control characters.
  fmt::print(stderr, "broken promise: {}\n{}\n", promise, quote(evidence));
  std::abort();
}

void require_printable(std::string_view text) {
  for (const auto line : split(text, "\n")) {
    for (auto rest = line; !rest.empty();) {
      require(!is_control(pop_char(rest)), "the text cannot steer a terminal", line);
    }
  }
}

}  // namespace corvel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  corvel::fuzz::try_input({reinterpret_cast<const char*>(data), size});
  return 0;
}
