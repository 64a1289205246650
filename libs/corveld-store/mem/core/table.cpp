/*
 * Holds the table code that needs no template parameters: picking one name out of a
 * comma-separated list and building the table's errors.
 */
#include "corveld-store/mem/core/table.hpp"

#include <string>

#include "corveld-store/base/store_error.hpp"

namespace corvel::store::mem {

std::string_view name_in_list(std::string_view names, size_t at) {
  std::string_view rest = names;
  // For "a, b" at 1 this leaves " b"; with no comma left, npos + 1 is 0, so nothing is cut.
  for (size_t i = 0; i < at; ++i) rest.remove_prefix(std::min(rest.find(',') + 1, rest.size()));
  rest = rest.substr(0, rest.find(','));
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
  return rest;
}

Error table_missing() {
  return Error::of(StoreError{StoreError::NotFound{}});
}

Error table_stale(std::string_view table, std::string_view index, std::string_view what) {
  return Error::of(
      StoreError{StoreError::Backend{fmt::format("index {} of {} {}", index, table, what)}});
}

}  // namespace corvel::store::mem
