// One page of a listing that pages by id: the caller passes `last` back as the next cursor while
// `has_more` holds.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "corvel-base/uuid.hpp"

namespace corvel::store {

template <class T>
struct Page {
  std::vector<T> items;
  /// How many ids the page's window held; `items` can only be shorter if a record vanished.
  size_t count = 0;
  /// The window's last id; none only for an empty page.
  std::optional<Uuid> last;
  /// Ids remain after the window.
  bool has_more = false;
};

}  // namespace corvel::store
