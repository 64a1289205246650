// The one walk over a paged listing. Every builder that takes a `page_token` offers it:
//
//   auto vpcs = TRY(client.vpc_list().project(id).limit(500).all_items({.context = "list VPCs"}));
//
//   TRY(client.vpc_list().each_page([&](std::vector<Vpc>& page) -> Result<Walk> { ... }));
//
// A walk starts at the first page, and ends only at a page without a cursor: an empty page does not
// end it. A server that hands out a cursor twice, or more than `MOST_EMPTY_PAGES` empty pages in a
// row, fails the walk instead of keeping it for ever.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/result.hpp"

namespace corvel::client {

using Cursor = std::optional<std::string>;

/// A server may skip what a filter leaves out with a few empty pages, never with this many.
inline constexpr size_t MOST_EMPTY_PAGES = 32;

enum class Walk { Continue, Stop };

template <class Item>
using PageVisitor = std::function<Result<Walk>(std::vector<Item>& items)>;

struct Paging {
  /// The phrase above the failure of a request, if not empty.
  std::string context;
  /// Judges each page before its items are handed on; its failure ends the walk, as it is.
  std::function<Result<>(size_t rows, const Cursor& next_page)> guard;
};

/// One listing, as the walk sees it.
class PageSource {
 public:
  struct Page {
    size_t rows;
    Cursor next_page;
  };

  virtual Result<Page> fetch(const Cursor& cursor) = 0;
  /// Hands on the items of the page that was fetched last.
  virtual Result<Walk> deliver() = 0;

 protected:
  ~PageSource() = default;
};

Result<> walk_pages(PageSource& source, const Paging& paging);

/// The thin shells behind the builders' methods of the same names.
template <class Builder, class Item>
Result<> each_page(const Builder& builder, const PageVisitor<Item>& visit, const Paging& paging) {
  struct Source final : PageSource {
    Source(const Builder& builder, const PageVisitor<Item>& visit)
        : builder(builder), visit(visit) {}

    Result<Page> fetch(const Cursor& cursor) override {
      auto page = TRY(builder.page_token(cursor).send());
      items = std::move(page.items);
      return Page{items.size(), std::move(page.next_page)};
    }
    Result<Walk> deliver() override { return visit(items); }

    Builder builder;
    const PageVisitor<Item>& visit;
    std::vector<Item> items;
  } source(builder, visit);
  return walk_pages(source, paging);
}

template <class Item, class Builder>
Result<std::vector<Item>> all_items(const Builder& builder, const Paging& paging) {
  std::vector<Item> all;
  PageVisitor<Item> collect = [&all](std::vector<Item>& items) {
    for (Item& item : items) all.push_back(std::move(item));
    return Walk::Continue;
  };
  TRY(each_page(builder, collect, paging));
  return all;
}

}  // namespace corvel::client
