// How the text of an argument becomes a value of its field's type.
#pragma once

#include <concepts>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "corvel-base/number.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/secret.hpp"
#include "corvel-record/described.hpp"

namespace corvel::args {

/// One of the words that an argument accepts.
struct Choice {
  std::string name;
  std::string help;
};

Result<bool> parse_bool(std::string_view text);
Result<std::filesystem::path> parse_path(std::string_view text);

/// The members of an enumeration by their command-line names, and the index of one of them.
std::vector<Choice> member_choices(const record::Type& enumeration);
Result<size_t> parse_member(const record::Type& enumeration, std::string_view text);

template <class T>
Result<T> parse_value(std::string_view text) {
  if constexpr (std::same_as<T, std::string> || std::same_as<T, Secret>) {
    return T(std::string(text));
  } else if constexpr (std::same_as<T, std::filesystem::path>) {
    return parse_path(text);
  } else if constexpr (std::same_as<T, bool>) {
    return parse_bool(text);
  } else if constexpr (record::DescribedEnum<T>) {
    return static_cast<T>(TRY(parse_member(*record_type_of(T{}), text)));
  } else if constexpr (std::integral<T>) {
    return parse_int<T>(text);
  } else if constexpr (std::floating_point<T>) {
    return static_cast<T>(TRY(parse_double(text)));
  } else {
    static_assert(requires { T::parse(text); }, "this type needs a parser: pass one to Args::add");
    return T::parse(text);
  }
}

/// The words that stand for the values of `T`; none when any text may.
template <class T>
std::vector<Choice> value_choices() {
  if constexpr (std::same_as<T, bool>) {
    return {{.name = "true"}, {.name = "false"}};
  } else if constexpr (record::DescribedEnum<T>) {
    return member_choices(*record_type_of(T{}));
  } else {
    return {};
  }
}

}  // namespace corvel::args
