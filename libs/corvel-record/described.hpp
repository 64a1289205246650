// What a header needs to declare a record or an enumeration. The table that describes it stands in
// a .cpp file (table.hpp); README.md shows every form.
#pragma once

#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "corvel-base/format.hpp"

/// The last line of a struct that has a table. It stays an aggregate and gains `==`.
#define CORVEL_DESCRIBED                                                     \
  template <class Self>                                                      \
  bool operator==(this const Self& a, const std::type_identity_t<Self>& b) { \
    return ::corvel::record::equal(Self::record_type, &a, &b);               \
  }                                                                          \
  static const ::corvel::record::Type record_type

/// Follows an `enum class` that has a table, in its namespace.
#define CORVEL_DESCRIBED_ENUM(E)                              \
  extern const ::corvel::record::Type E##_record_type;        \
  constexpr const ::corvel::record::Type* record_type_of(E) { \
    return &E##_record_type;                                  \
  }                                                           \
  using ::corvel::record::wire_name

namespace corvel::record {

struct Type;

/// A member for which a missing key (empty) differs from null (holds an empty optional).
template <class T>
using Tristate = std::optional<std::optional<T>>;

template <class E>
concept DescribedEnum = std::is_enum_v<E> && requires(E e) { record_type_of(e); };

/// Whether two objects of `type` agree in every member of their tables.
bool equal(const Type& type, const void* a, const void* b);

namespace detail {

enum class Spelling { Wire, CommandLine, Declared, Help };

size_t member_count(const Type& enumeration);
std::string_view wire_name(const Type& enumeration, size_t index);
std::string spell(const Type& enumeration, size_t index, Spelling spelling);
std::vector<std::string> spell_all(const Type& enumeration, Spelling spelling);
std::optional<size_t> find_member(const Type& enumeration, std::string_view text,
                                  Spelling spelling);

template <class E>
std::optional<E> find_member(std::string_view text, Spelling spelling) {
  auto index = find_member(*record_type_of(E{}), text, spelling);
  if (!index) return std::nullopt;
  return static_cast<E>(*index);
}

}  // namespace detail

/// The member as JSON spells it. `{}` prints the same.
template <DescribedEnum E>
std::string_view wire_name(E member) {
  return detail::wire_name(*record_type_of(member), static_cast<size_t>(member));
}

/// The member as the command line spells it.
template <DescribedEnum E>
std::string cli_name(E member) {
  using enum detail::Spelling;
  return detail::spell(*record_type_of(member), static_cast<size_t>(member), CommandLine);
}

/// The member's help beside its name on the command line: the first paragraph of its description,
/// without the closing period. Empty without a description.
template <DescribedEnum E>
std::string cli_help(E member) {
  using enum detail::Spelling;
  return detail::spell(*record_type_of(member), static_cast<size_t>(member), Help);
}

/// The enumerator as the source spells it: "InProgress".
template <DescribedEnum E>
std::string declared_name(E member) {
  using enum detail::Spelling;
  return detail::spell(*record_type_of(member), static_cast<size_t>(member), Declared);
}

/// The member of exactly this name. Unlike the readers, these never fall back on a catch-all.
template <DescribedEnum E>
std::optional<E> from_wire_name(std::string_view text) {
  return detail::find_member<E>(text, detail::Spelling::Wire);
}

template <DescribedEnum E>
std::optional<E> from_cli_name(std::string_view text) {
  return detail::find_member<E>(text, detail::Spelling::CommandLine);
}

/// Every member, or every name, in declaration order.
template <DescribedEnum E>
std::vector<E> members_of() {
  std::vector<E> members(detail::member_count(*record_type_of(E{})));
  for (size_t i = 0; i < members.size(); ++i) members[i] = static_cast<E>(i);
  return members;
}

template <DescribedEnum E>
std::vector<std::string> wire_names() {
  return detail::spell_all(*record_type_of(E{}), detail::Spelling::Wire);
}

template <DescribedEnum E>
std::vector<std::string> cli_names() {
  return detail::spell_all(*record_type_of(E{}), detail::Spelling::CommandLine);
}

}  // namespace corvel::record

template <corvel::record::DescribedEnum E>
struct fmt::formatter<E> : fmt::formatter<fmt::string_view> {
  auto format(E member, fmt::format_context& context) const {
    return fmt::formatter<fmt::string_view>::format(corvel::record::wire_name(member), context);
  }
};
