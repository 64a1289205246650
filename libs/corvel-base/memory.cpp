#include "corvel-base/memory.hpp"

#include <cstdint>

#include <sys/mman.h>

namespace corvel {

void prefer_huge_pages([[maybe_unused]] const void* start, [[maybe_unused]] size_t size) {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t HUGE_PAGE = 2 << 20;
  const auto address = reinterpret_cast<uintptr_t>(start);
  const uintptr_t first = (address + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
  const uintptr_t end = (address + size) / HUGE_PAGE * HUGE_PAGE;
  if (first < end) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#endif
}

}  // namespace corvel
