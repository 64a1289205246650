/*
 * Reads release numbers and file names out of index pages by text matching, without parsing the
 * markup. The fetch functions download a page and hand it to the numeric parser, which yields
 * sorted, unique numbers; the newest-first variant reverses them. File names take a separate path:
 * the page is cut into tokens, and the greatest one that fits a prefix, a suffix and a predicate
 * is returned.
 */
#include "nocloud-import/dirlist.hpp"

#include <algorithm>

#include <re2/re2.h>

#include "corvel-base/unicode.hpp"
#include "nocloud-import/fetch.hpp"
#include "nocloud-import/tokens.hpp"

namespace corvel::nocloud::dirlist {

Result<std::vector<uint32_t>> parse_numeric_subdirs(std::string_view page,
                                                    std::string_view pattern) {
  const re2::RE2 expression(pattern, re2::RE2::Quiet);
  if (!expression.ok()) {
    return fail("{}", expression.error())
        .context(fmt::format("invalid numeric-subdirs regex {}", quote(pattern)));
  }
  std::vector<uint32_t> numbers;
  // A pattern without a group gives an empty list, not an error, since there is nothing to
  // capture.
  if (expression.NumberOfCapturingGroups() >= 1) {
    re2::StringPiece input(page.data(), page.size());
    re2::StringPiece group;
    while (re2::RE2::FindAndConsume(&input, expression, &group)) {
      if (const auto number = parse_u32(std::string_view(group.data(), group.size()))) {
        numbers.push_back(*number);
      }
    }
  }
  // Unique drops only equal neighbours, so the sort must come first: 9, 10, 9, 8 becomes 8, 9, 10.
  std::ranges::sort(numbers);
  numbers.erase(std::ranges::unique(numbers).begin(), numbers.end());
  return numbers;
}

Result<std::vector<uint32_t>> fetch_numeric_subdirs(const http::Client& client,
                                                    std::string_view url, std::string_view pattern,
                                                    std::optional<std::string_view> user_agent) {
  http::Headers headers;
  if (user_agent) headers.set("User-Agent", std::string(*user_agent));
  const auto page = TRY(fetch_text_announced(client, url, std::move(headers)));
  return parse_numeric_subdirs(page, pattern);
}

Result<std::vector<uint32_t>> fetch_newest_first(const http::Client& client, std::string_view url,
                                                 std::string_view pattern,
                                                 std::optional<std::string_view> user_agent) {
  auto numbers = TRY(fetch_numeric_subdirs(client, url, pattern, user_agent));
  std::ranges::reverse(numbers);
  return numbers;
}

std::vector<std::string_view> listing_tokens(std::string_view page) {
  std::vector<std::string_view> tokens;
  size_t start = 0;
  for (size_t at = 0; at <= page.size(); ++at) {
    // The end of the page counts as a delimiter, so a last token with nothing after it is kept.
    // For <a href="x"> the tokens are a, href= and x.
    if (at == page.size() || std::string_view("\"<> \n").find(page[at]) != std::string_view::npos) {
      if (at > start) tokens.push_back(page.substr(start, at - start));
      start = at + 1;
    }
  }
  return tokens;
}

std::optional<std::string> greatest_file(std::string_view page, std::string_view prefix,
                                         std::string_view suffix,
                                         bool (*keep)(std::string_view middle)) {
  std::optional<std::string_view> best;
  for (const auto token : listing_tokens(page)) {
    // Keeps prefix and suffix from sharing bytes: with "ab" and "bc", the token "abc" would pass
    // both tests below, and the length of its middle would wrap below zero.
    if (token.size() < prefix.size() + suffix.size()) continue;
    if (!token.starts_with(prefix) || !token.ends_with(suffix)) continue;
    if (!keep(token.substr(prefix.size(), token.size() - prefix.size() - suffix.size()))) continue;
    if (!best || token > *best) best = token;
  }
  if (!best) return std::nullopt;
  return std::string(*best);
}

}  // namespace corvel::nocloud::dirlist
