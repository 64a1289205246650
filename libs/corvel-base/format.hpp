// fmt, taught to print every type that has a `std::string to_string() const`.
#pragma once

#include <concepts>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace corvel {

template <class T>
concept HasText = requires(const T& value) {
  { value.to_string() } -> std::same_as<std::string>;
};

}  // namespace corvel

template <corvel::HasText T>
struct fmt::formatter<T> : fmt::formatter<fmt::string_view> {
  auto format(const T& value, fmt::format_context& context) const {
    return fmt::formatter<fmt::string_view>::format(value.to_string(), context);
  }
};
