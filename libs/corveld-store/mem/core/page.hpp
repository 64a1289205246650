// How every listing that pages by uuid cuts its page: strictly after the cursor (which need not be
// one of the ids), at most the caller's limit of ids, in ascending order of their 16 bytes, with
// only the window's records copied. A table kept by id (`PagedTable`) and the ids of a `Many`
// index are already in order, so their page starts at the cursor; a listing that collects ids of
// its own hands them over unsorted.
//
//   return index_page<Vpc>(inner.net->vpcs, after, limit, MAX_PAGE);
//   return index_page<Nic>(inner.net->nics.nics_by_subnet.ids(subnet), after, limit, MAX_PAGE,
//                          [&](const Uuid& id) { return inner.net->nics.find(id); });
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <set>
#include <vector>

#include "corvel-base/uuid.hpp"
#include "corveld-store/contract/page.hpp"

namespace corvel::store::mem {

/// The largest page of most listings; a family passes its own where its listing has another.
inline constexpr size_t MAX_PAGE = 10'000;

/// A caller's page size: 0 reads as 1, and nothing is longer than `most`.
constexpr size_t clamp_limit(uint64_t limit, size_t most) {
  return static_cast<size_t>(std::clamp<uint64_t>(limit, 1, std::max<size_t>(most, 1)));
}

namespace detail {

/// The page of the ids from `first` to `last` (ascending), each mapped to its record by `record`
/// (a pointer or an optional, none leaving it out of `items`).
template <class T, class Iterator, class IdOf, class RecordOf>
Page<T> cut_page(Iterator first, Iterator last, size_t size, IdOf&& id_of, RecordOf&& record_of) {
  Page<T> page;
  page.items.reserve(size);
  for (; first != last && page.count < size; ++first) {
    page.last = id_of(*first);
    ++page.count;
    if (auto record = record_of(*first)) page.items.push_back(T(*record));
  }
  page.has_more = first != last;
  return page;
}

}  // namespace detail

/// A page of a table kept in id order; its records are copied as `T`.
template <class T, class Table>
  requires Table::PAGED
Page<T> index_page(const Table& table, const std::optional<Uuid>& after, uint64_t limit,
                   size_t most) {
  const auto& records = table.records();
  const auto first = after ? records.upper_bound(*after) : records.begin();
  return detail::cut_page<T>(
      first, records.end(), clamp_limit(limit, most), [](const auto& entry) { return entry.first; },
      [](const auto& entry) { return &entry.second; });
}

/// A page of ordered ids, such as those of a `Many` index; `fetch` gives an id's record.
template <class T, class Fetch>
Page<T> index_page(const std::set<Uuid>& ids, const std::optional<Uuid>& after, uint64_t limit,
                   size_t most, Fetch&& fetch) {
  const auto first = after ? ids.upper_bound(*after) : ids.begin();
  return detail::cut_page<T>(
      first, ids.end(), clamp_limit(limit, most), [](const Uuid& id) { return id; }, fetch);
}

/// A page of ids in any order, which it sorts first.
template <class T, class Fetch>
Page<T> index_page(std::vector<Uuid> ids, const std::optional<Uuid>& after, uint64_t limit,
                   size_t most, Fetch&& fetch) {
  std::ranges::sort(ids);
  const auto first = after ? std::ranges::upper_bound(ids, *after) : ids.begin();
  return detail::cut_page<T>(
      first, ids.end(), clamp_limit(limit, most), [](const Uuid& id) { return id; }, fetch);
}

}  // namespace corvel::store::mem
