// A value kept on the heap, so that a record can hold its own kind. It copies and compares like
// the value and is empty only after a move.
#pragma once

#include <memory>
#include <utility>

namespace corvel::record {

template <class T>
class Box {
 public:
  Box() : value_(new T()) {}
  Box(const T& value) : value_(new T(value)) {}
  Box(T&& value) : value_(new T(std::move(value))) {}
  Box(const Box& other) : Box(*other) {}
  Box(Box&&) noexcept = default;

  Box& operator=(Box other) noexcept {
    value_.swap(other.value_);
    return *this;
  }

  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return value_.get(); }
  const T* operator->() const { return value_.get(); }

  bool operator==(const Box& other) const { return **this == *other; }

 private:
  std::unique_ptr<T> value_;
};

}  // namespace corvel::record
