// Counts the program's heap allocations, for tests that a path allocates nothing. It replaces the
// global `operator new`, so exactly one source file of a test program includes it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace corvel::store {

inline std::atomic<size_t> allocation_count{0};

inline size_t allocations() {
  return allocation_count.load();
}

}  // namespace corvel::store

void* operator new(std::size_t size) {
  corvel::store::allocation_count.fetch_add(1);
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
  std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}
