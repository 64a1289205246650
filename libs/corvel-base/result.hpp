// What a fallible function returns: its value or an `Error`.
//
//   Result<Config> load(const Path& path) {
//     auto text = TRY(read_file(path).context("read {}", path.string()));
//     if (text.empty()) return fail("{} is empty", path.string());
//     return parse(text);
//   }
//
// `Result<>` has no value; `return {};` is its success.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "corvel-base/error.hpp"

namespace corvel {

template <class T = void>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;

  Result(Error error) : std::expected<T, Error>(std::unexpect, std::move(error)) {}

  /// Puts a failure under a phrase that says what was being done.
  Result context(std::string_view phrase) && {
    if (!this->has_value()) this->error() = this->error().context(std::string(phrase));
    return std::move(*this);
  }

  /// The same with a phrase that is formatted only on failure.
  template <class First, class... Rest>
  Result context(fmt::format_string<First, Rest...> format, First&& first, Rest&&... rest) && {
    if (this->has_value()) return std::move(*this);
    return this->error().context(fmt::vformat(format, fmt::make_format_args(first, rest...)));
  }

  /// The value if there is one, for callers to whom the reason does not matter.
  template <class U = T>
  std::optional<U> ok() && {
    if (!this->has_value()) return std::nullopt;
    return std::move(**this);
  }

  /// Moves the value out of a result that is known to hold one.
  T take() && {
    if constexpr (!std::is_void_v<T>) return std::move(**this);
  }

  /// Says that a failure is deliberately of no consequence.
  void ignore() const {}
};

}  // namespace corvel

/// The value of a `Result`; on failure, returns its error from the enclosing function.
#define TRY(...)                            \
  __extension__({                           \
    auto tried_ = (__VA_ARGS__);            \
    if (!tried_.has_value()) [[unlikely]] { \
      return ::std::move(tried_.error());   \
    }                                       \
    ::std::move(tried_).take();             \
  })
