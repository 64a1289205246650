/*
 * Checks each page of a listing against a row cap, a page cap and the cursors already seen,
 * through a callback handed to the pager.
 */
#include "corvel-cli-core/page_guard.hpp"

#include <memory>

#include "corvel-cli-core/cli_error.hpp"

namespace corvel::cli {

Result<> PageGuard::page(size_t rows, const client::Cursor& next_page) {
  row_count_ += rows;
  // Exactly the cap is allowed: with 5000, a total of 5000 passes and 5001 is refused, even on the
  // last page.
  if (row_count_ > max_rows_) {
    return usage_error("the {} walk stopped after {} rows; pass a full id or narrow the listing",
                       label_, max_rows_);
  }
  // No cursor means the last page, so there is nothing to follow or remember.
  if (!next_page) return {};

  if (!seen_cursors_.insert(*next_page).second) {
    return usage_error("the server repeated a page cursor while listing {}; stopping", label_);
  }
  // Empty pages never reach the cap on rows.
  if (seen_cursors_.size() > max_rows_) {
    return usage_error("the {} walk stopped after {} pages; pass a full id or narrow the listing",
                       label_, max_rows_);
  }
  return {};
}

client::Paging PageGuard::paging(std::string context) {
  return {std::move(context),
          [this](size_t rows, const client::Cursor& next) { return page(rows, next); }};
}

client::Paging guarded(std::string_view label, std::string context, uint64_t max_rows) {
  // Shared ownership keeps the guard and its counts alive for as long as any copy of the callback
  // exists.
  auto guard = std::make_shared<PageGuard>(label, max_rows);
  return {std::move(context),
          [guard](size_t rows, const client::Cursor& next) { return guard->page(rows, next); }};
}

}  // namespace corvel::cli
