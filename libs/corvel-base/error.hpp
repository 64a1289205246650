// A failure as a value: a chain of links, from what the caller was doing down to what went wrong.
//
// Every link has a message, and may carry a typed cause that a handler further up recovers with
// `find`. Errors are immutable and cheap to copy.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "corvel-base/format.hpp"

namespace corvel {

class [[nodiscard]] Error {
 public:
  explicit Error(std::string message);

  /// An error that carries `cause` and reads as `message`.
  template <class Cause>
  static Error of(Cause cause, std::string message) {
    return Error(std::move(message), erase(std::move(cause)), nullptr);
  }

  /// An error that carries `cause` and reads as its `message()`.
  template <class Cause>
  static Error of(Cause cause) {
    std::string message(cause.message());
    return of(std::move(cause), std::move(message));
  }

  /// This error under a phrase that says what was being done ("load config").
  Error context(std::string phrase) const;

  /// This error under a link that carries a typed cause of its own.
  template <class Cause>
  Error wrapped_in(Cause cause, std::string message) const {
    return Error(std::move(message), erase(std::move(cause)), link_);
  }

  /// The same, reading as the cause's `message()`.
  template <class Cause>
  Error wrapped_in(Cause cause) const {
    std::string message(cause.message());
    return wrapped_in(std::move(cause), std::move(message));
  }

  /// The outermost message alone. `{}` prints the same.
  const std::string& message() const;
  std::string to_string() const { return message(); }

  /// Every message, outermost first, joined by ": ".
  std::string joined() const;

  /// The outermost message, then the others as a list under "Caused by:".
  std::string report() const;

  /// Every message, outermost first.
  std::vector<std::string> chain() const;

  /// The error below the outermost link, if any.
  std::optional<Error> source() const;

  /// The cause that the outermost link itself carries, if it is a `Cause`.
  template <class Cause>
  const Cause* cause() const {
    return static_cast<const Cause*>(cause_of_type(typeid(Cause), Depth::Outermost));
  }

  /// The outermost cause of type `Cause` anywhere in the chain. It lives as long as the error.
  template <class Cause>
  const Cause* find() const {
    return static_cast<const Cause*>(cause_of_type(typeid(Cause), Depth::Any));
  }

 private:
  struct Link;
  struct ErasedCause {
    std::shared_ptr<const void> value;
    const std::type_info* type = nullptr;
  };
  enum class Depth { Outermost, Any };

  template <class Cause>
  static ErasedCause erase(Cause cause) {
    return {std::make_shared<Cause>(std::move(cause)), &typeid(Cause)};
  }

  Error(std::string message, ErasedCause cause, std::shared_ptr<const Link> below);
  explicit Error(std::shared_ptr<const Link> link) : link_(std::move(link)) {}
  const void* cause_of_type(const std::type_info& type, Depth depth) const;

  std::shared_ptr<const Link> link_;
};

/// An error with a formatted message: `return fail("no pool named {}", name);`.
template <class... Args>
Error fail(fmt::format_string<Args...> format, Args&&... args) {
  return Error(fmt::vformat(format, fmt::make_format_args(args...)));
}

/// The cause of a failed system call. It reads "No such file or directory (os error 2)".
struct OsError {
  int code;
  std::string message() const;
};

/// The error that `errno` holds now.
Error last_os_error();

/// Whether a system call that failed with `code` lies in the chain.
bool is_os_error(const Error& error, int code);

}  // namespace corvel
