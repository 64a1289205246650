// The generic JSON value. An object holds each key once, in ascending byte order.
//
//   Value body = Object{{"name", name}, {"id", uuid}, {"tags", Array{"a", "b"}}};
//   body["limits"]["cpu"].as_u64()     // empty unless every step is there and of the right kind
//   body.set("vpc", vpc);              // anything with a wire form converts
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "corvel-record/any_ref.hpp"

namespace corvel::record {

class Value;
struct Member;

using Array = std::vector<Value>;

/// The members of a JSON object. Iterate with `for (const auto& [key, value] : object)`.
class Object {
 public:
  Object();
  Object(std::initializer_list<Member> members);
  Object(const Object&);
  Object(Object&&) noexcept;
  Object& operator=(const Object&);
  Object& operator=(Object&&) noexcept;
  ~Object();

  /// From members in any order; of two with one key, the later stays.
  static Object from(std::vector<Member> members);

  size_t size() const;
  bool empty() const { return size() == 0; }
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);

  /// The member's value, or null.
  const Value& operator[](std::string_view key) const;

  /// Adds or replaces a member and gives its place, which lasts until the next change.
  Value& set(std::string_view key, Value value);

  /// Removes a member and gives what it held.
  std::optional<Value> take(std::string_view key);
  void erase_if(bool (*unwanted)(const Member&));

  /// Values may be changed in passing; keys may not.
  Member* begin();
  Member* end();
  const Member* begin() const;
  const Member* end() const;

  bool operator==(const Object& other) const;

 private:
  std::vector<Member> members_;
};

/// The value as JSON sees it. Numbers that are not finite become null.
Value to_value(AnyRef value);

class Value {
 public:
  Value();
  Value(std::nullptr_t);
  Value(const char* text);
  Value(std::string_view text);
  Value(std::string text);
  Value(Array elements);
  Value(Object members);

  /// A boolean, a number, or anything else that has a wire form.
  template <Describable T>
  Value(const T& value) : Value(to_value(value)) {}

  Value(const Value&);
  Value(Value&&) noexcept;
  Value& operator=(const Value&);
  Value& operator=(Value&&) noexcept;
  ~Value();

  static Value boolean(bool value);
  static Value integer(int64_t value);
  static Value natural(uint64_t value);
  static Value real(double value);

  bool is_null() const;
  bool is_bool() const;
  bool is_number() const;
  /// Whether it is a number written without fraction or exponent.
  bool is_integer() const;
  bool is_string() const;
  bool is_array() const;
  bool is_object() const;

  /// Each is empty unless the value is of that kind and fits. Every number is a double.
  std::optional<bool> as_bool() const;
  std::optional<int64_t> as_i64() const;
  std::optional<uint64_t> as_u64() const;
  std::optional<double> as_double() const;
  std::optional<std::string_view> as_string() const;
  const Array* as_array() const;
  Array* as_array();
  const Object* as_object() const;
  Object* as_object();

  /// For loops: the elements or members, and none when the value is of another kind.
  const Array& elements() const;
  const Object& members() const;

  /// The member of an object, if this is one and has it.
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);

  /// The member or element, or null.
  const Value& operator[](std::string_view key) const;
  const Value& operator[](size_t index) const;

  /// What a JSON Pointer ("/nodes/0/name") leads to, if anything.
  const Value* pointer(std::string_view path) const;

  /// These first turn a value of another kind into an empty object or array.
  Value& set(std::string_view key, Value value);
  void push_back(Value value);

  /// Compact JSON. `{}` prints the same.
  std::string to_string() const;

  /// An integer never equals a floating-point number.
  bool operator==(const Value& other) const;

 private:
  // The signed alternative holds negative numbers only.
  std::variant<std::monostate, bool, uint64_t, int64_t, double, std::string, Array, Object> data_;
};

struct Member {
  std::string key;
  Value value;

  bool operator==(const Member&) const = default;
};

/// `to_value(value)[key]`, without converting the other members of a record.
Value member_of(AnyRef value, std::string_view key);

}  // namespace corvel::record
