/*
 * Tests whether a field's address lies within the bytes of an object.
 */
#include "corvel-args/binding.hpp"

#include <cstdint>

namespace corvel::args {

bool Fields::contains(const void* field) const {
  auto begin = reinterpret_cast<std::uintptr_t>(begin_);
  auto address = reinterpret_cast<std::uintptr_t>(field);
  // Subtracting, rather than adding `size_` to `begin`, cannot overflow.
  return address >= begin && address - begin < size_;
}

}  // namespace corvel::args
