/*
 * Tests for the largest value before incrementing, so that value is never handed out and the
 * counter cannot wrap to 0.
 */
#include "corveld-store/mem/core/sequence.hpp"

#include <limits>
#include <string>

#include "corveld-store/base/store_error.hpp"

namespace corvel::store::mem {

Result<uint64_t> draw_seq(uint64_t& counter, std::string_view exhausted) {
  if (counter == std::numeric_limits<uint64_t>::max()) {
    return Error::of(StoreError{StoreError::Backend{std::string(exhausted)}});
  }
  return counter++;
}

}  // namespace corvel::store::mem
