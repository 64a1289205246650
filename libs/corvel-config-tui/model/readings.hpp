// The interview holds everything as it was typed. These readings turn such text into values, so
// that what the form shows, what it judges and what it saves agree. None of them fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-config-core/answers/node.hpp"

namespace corvel::config::tui {

/// The trimmed text, unless nothing is left of it.
std::optional<std::string> non_blank(std::string_view text);

/// The trimmed pieces between commas, without the empty ones.
std::vector<std::string> split_list(std::string_view text);

/// The integer with which the text begins; what follows its digits is ignored.
std::optional<int64_t> js_int(std::string_view text);

/// The text as a name fit for ids and files ("Pgh 01" gives "pgh-01"), or else the fallback.
std::string sanitize_name(std::string_view raw, std::string_view fallback);

struct Ident {
  MatchSpec match;
  std::optional<std::string> hostname;
};

/// A line "<server-uuid | MAC | serial> [hostname]"; nothing for a blank one.
std::optional<Ident> parse_ident(std::string_view line);

}  // namespace corvel::config::tui
