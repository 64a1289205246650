// The bounds of a walk over paged listings, so that no server can hold a command for ever.
//
//   auto vpcs = TRY(client.vpc_list().limit(PAGE_SIZE).all_items(guarded("vpcs", "list vpcs")));
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "corvel-base/result.hpp"
#include "corvel-client-core/pager.hpp"

namespace corvel::cli {

inline constexpr uint32_t PAGE_SIZE = 500;
inline constexpr uint64_t DEFAULT_MAX_ROWS = 5000;

class PageGuard {
 public:
  /// `label` names the walk in the refusals, which are usage errors.
  explicit PageGuard(std::string_view label, uint64_t max_rows = DEFAULT_MAX_ROWS)
      : label_(label), max_rows_(max_rows) {}

  /// Counts a page. Refuses more rows, or more pages, than the cap, and a cursor seen before.
  Result<> page(size_t rows, const client::Cursor& next_page = {});

  /// For a listing that is one of several under this guard, which must outlive it. `context` is the
  /// phrase above a failed request.
  client::Paging paging(std::string context);

 private:
  std::string label_;
  uint64_t max_rows_;
  uint64_t row_count_ = 0;
  std::set<std::string> seen_cursors_;
};

/// For a listing with a guard of its own.
client::Paging guarded(std::string_view label, std::string context,
                       uint64_t max_rows = DEFAULT_MAX_ROWS);

}  // namespace corvel::cli
