// How every listing that pages by uuid cuts its page: the listing collects the ids under its read
// lock, and `index_page` sorts them all, starts strictly after the cursor (which need not be one
// of them) and copies only the window's records.
//
//   std::vector<Uuid> ids = keys_of(inner.compute->disks);
//   return index_page<Disk>(std::move(ids), after, limit, [&](const Uuid& id) {
//     return find_in(inner.compute->disks, id);
//   });
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "corvel-base/uuid.hpp"
#include "corveld-store/contract/page.hpp"

namespace corvel::store::mem {

inline constexpr size_t MAX_PAGE = 10'000;

/// A caller's page size: 0 reads as 1, and nothing is longer than `MAX_PAGE`.
constexpr size_t page_size(size_t limit) {
  return std::clamp<size_t>(limit, 1, MAX_PAGE);
}

/// `fetch` gives the record under an id as a pointer or an optional; an id it does not find is
/// left out of `items`.
template <class T, class Fetch>
Page<T> index_page(std::vector<Uuid> ids, const std::optional<Uuid>& after, size_t limit,
                   Fetch&& fetch) {
  std::ranges::sort(ids);
  const size_t start =
      after ? static_cast<size_t>(std::ranges::upper_bound(ids, *after) - ids.begin()) : 0;
  const size_t end = std::min(ids.size(), start + page_size(limit));

  Page<T> page;
  page.count = end - start;
  page.has_more = end < ids.size();
  if (page.count != 0) page.last = ids[end - 1];
  page.items.reserve(page.count);
  for (size_t i = start; i < end; ++i) {
    if (auto record = fetch(ids[i])) page.items.push_back(T(*record));
  }
  return page;
}

}  // namespace corvel::store::mem
