// Directory index pages whose subdirectories are named by release number, and the file names that
// such pages link.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-http/client.hpp"

namespace corvel::nocloud::dirlist {

/// The numbers that group 1 of `pattern` captures anywhere in `page`, ascending, each once. A
/// capture that is not a 32-bit number is left out.
Result<std::vector<uint32_t>> parse_numeric_subdirs(std::string_view page,
                                                    std::string_view pattern);

/// Prints "Fetching {}", reads the page and parses it.
Result<std::vector<uint32_t>> fetch_numeric_subdirs(const http::Client& client,
                                                    std::string_view url, std::string_view pattern,
                                                    std::optional<std::string_view> user_agent);

/// As `fetch_numeric_subdirs`, newest first: the order in which a vendor's releases are listed.
Result<std::vector<uint32_t>> fetch_newest_first(const http::Client& client, std::string_view url,
                                                 std::string_view pattern,
                                                 std::optional<std::string_view> user_agent);

/// The pieces of a listing between the characters that end a file name in it: '"', '<', '>',
/// ' ' and line feed.
std::vector<std::string_view> listing_tokens(std::string_view page);

/// The greatest (byte order) token that starts with `prefix`, ends with `suffix` and whose
/// middle `keep` accepts.
std::optional<std::string> greatest_file(std::string_view page, std::string_view prefix,
                                         std::string_view suffix,
                                         bool (*keep)(std::string_view middle));

}  // namespace corvel::nocloud::dirlist
