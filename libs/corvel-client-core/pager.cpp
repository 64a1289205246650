/*
 * Drives a paged listing: fetch a page, let the guard judge it, check the cursor and the run of
 * empty pages, then deliver the items.
 */
#include "corvel-client-core/pager.hpp"

#include <set>

namespace corvel::client {

Result<> walk_pages(PageSource& source, const Paging& paging) {
  auto in_context = [&](const Error& error) {
    return paging.context.empty() ? error : error.context(paging.context);
  };

  std::set<std::string> seen;
  size_t empty_in_a_row = 0;
  Cursor cursor;
  do {
    auto page = source.fetch(cursor);
    if (!page) return in_context(page.error());
    // The guard's failure goes out without the context that the other failures of the loop get.
    if (paging.guard) TRY(paging.guard(page->rows, page->next_page));

    cursor = std::move(page->next_page);
    if (cursor && !seen.insert(*cursor).second) {
      return in_context(fail("the server repeated a page cursor"));
    }
    empty_in_a_row = page->rows == 0 ? empty_in_a_row + 1 : 0;
    if (cursor && empty_in_a_row == MOST_EMPTY_PAGES) {
      return in_context(
          fail("the server sent {} empty pages in a row without ending the listing; it is at "
               "fault, and retrying will not help",
               MOST_EMPTY_PAGES));
    }
  } while (TRY(source.deliver()) == Walk::Continue && cursor);
  return {};
}

}  // namespace corvel::client
