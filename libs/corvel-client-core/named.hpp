// How an operator names an object, and how it is shown in one line. A record type is `Named` once
// its namespace has `id_of` and `names_of` for it.
#pragma once

#include <concepts>
#include <string>
#include <vector>

#include "corvel-base/uuid.hpp"

namespace corvel::client {

using Names = std::vector<std::string>;

template <class T>
concept Named = requires(const T& record) {
  { id_of(record) } -> std::same_as<Uuid>;
  { names_of(record) } -> std::same_as<Names>;
};

/// The first group of the hyphenated form.
std::string short_id(const Uuid& id);

/// The short id, then a blank and the first name if there is one.
std::string label(const Uuid& id, const Names& names);

template <Named T>
std::string label(const T& record) {
  return label(id_of(record), names_of(record));
}

}  // namespace corvel::client
