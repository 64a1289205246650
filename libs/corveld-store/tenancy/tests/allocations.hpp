// Counts the program's heap allocations, for tests that a path allocates nothing. It replaces the
// global `operator new` and `operator delete` in all their plain, array and nothrow forms, so that
// every block is taken and given back by one pair; exactly one source file of a test program
// includes it.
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

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  corvel::store::allocation_count.fetch_add(1);
  return std::malloc(size ? size : 1);
}

void* operator new(std::size_t size) {
  if (void* block = operator new(size, std::nothrow)) return block;
  throw std::bad_alloc();
}

void* operator new[](std::size_t size) {
  return operator new(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return operator new(size, std::nothrow);
}

void operator delete(void* block) noexcept {
  std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}

void operator delete[](void* block) noexcept {
  std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept {
  std::free(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}
