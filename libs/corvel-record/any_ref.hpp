// A reference to any value that has a wire form: its address and its table. Code that takes an
// `AnyRef` is compiled once for all types. It owns nothing, like a `std::string_view`.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "corvel-record/type_of.hpp"

namespace corvel::record {

class AnyRef {
 public:
  template <Describable T>
  AnyRef(const T& value) : type_(type_of<T>), object_(&value) {}
  AnyRef(const Type& type, const void* object) : type_(&type), object_(object) {}

  const Type& type() const { return *type_; }
  const void* object() const { return object_; }

  /// The value, if it is a `T`.
  template <Describable T>
  const T* get_if() const {
    return type_ == type_of<T> ? static_cast<const T*>(object_) : nullptr;
  }

  /// The length of a vector or tuple (0 for anything else), and its elements.
  size_t size() const;
  AnyRef operator[](size_t index) const;

  /// The member of a record that is written under `key`, flattened records included.
  std::optional<AnyRef> field(std::string_view key) const;

 private:
  const Type* type_;
  const void* object_;
};

/// A place for a reader to fill. It must hold a default-constructed value.
class AnyOut {
 public:
  template <Describable T>
  AnyOut(T& value) : type_(type_of<T>), object_(&value) {}

  const Type& type() const { return *type_; }
  void* object() const { return object_; }

 private:
  const Type* type_;
  void* object_;
};

/// The wire name of the alternative that a union holds.
std::string_view tag_of(AnyRef one_of);

}  // namespace corvel::record
