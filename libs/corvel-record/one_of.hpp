// What a header needs to declare a union: a struct that holds exactly one of its alternatives.
//
//   struct Target {
//     struct Any {};
//     struct Ip { IpAddr ip; CORVEL_DESCRIBED; };
//     CORVEL_ONE_OF(Target, Any, Ip);
//   };
//
// A union converts from each alternative and starts as the first. Its copying and destruction are
// compiled once, beside its table.
#pragma once

#include <type_traits>
#include <utility>
#include <variant>

#include "corvel-record/described.hpp"

// Goes into the struct after its alternatives, and the user adds the last semicolon. The default
// constructor, copies, moves and destructor are only declared here and need definitions elsewhere.
// No alternative may be listed twice, or `std::in_place_type` and `std::get_if` would not compile
// for it. `get_if` gives null when another alternative is held, and a pointer to const from a
// const union. `match` needs a case for each alternative, all with one return type; it visits
// `choice` as an lvalue, so a case gets no rvalue even from a temporary union.
#define CORVEL_ONE_OF(Name, ...)                                                      \
  std::variant<__VA_ARGS__> choice;                                                   \
                                                                                      \
  Name();                                                                             \
  Name(const Name&);                                                                  \
  Name(Name&&) noexcept;                                                              \
  Name& operator=(const Name&);                                                       \
  Name& operator=(Name&&) noexcept;                                                   \
  ~Name();                                                                            \
                                                                                      \
  template <::corvel::record::OneOf<__VA_ARGS__> Held>                                \
  Name(Held held) : choice(std::in_place_type<Held>, std::move(held)) {}              \
                                                                                      \
  template <class Held>                                                               \
  bool is() const {                                                                   \
    return std::holds_alternative<Held>(choice);                                      \
  }                                                                                   \
  template <class Held, class Self>                                                   \
  auto* get_if(this Self& self) {                                                     \
    return std::get_if<Held>(&self.choice);                                           \
  }                                                                                   \
  template <class Self, class... Cases>                                               \
  decltype(auto) match(this Self&& self, Cases... cases) {                            \
    return std::visit(::corvel::record::Overloaded<Cases...>{cases...}, self.choice); \
  }                                                                                   \
  CORVEL_DESCRIBED

namespace corvel::record {

// Takes exact types only, so something merely convertible to an alternative does not convert to
// the union. With no alternatives it is false.
template <class T, class... Alternatives>
concept OneOf = (std::is_same_v<T, Alternatives> || ...);

// Inherits the call operators of all cases into one overload set, from which the compiler picks by
// the alternative's type. A case that takes `auto` can serve the alternatives without one of their
// own.
template <class... Cases>
struct Overloaded : Cases... {
  using Cases::operator()...;
};

}  // namespace corvel::record
