// The three small texts that a build store serves about its releases.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"

namespace corvel::pi {

/// The stamp that ends a "latest" pointer, if it is a valid one.
std::optional<std::string> stamp_from_pointer(std::string_view pointer);

/// The files of a directory listing, which has a JSON object on each line. Whatever is not a file
/// is passed over.
std::vector<std::string> parse_listing(std::string_view listing);

/// The one name of the form "<prefix>...<stamp>.tgz"; nothing if there is none. Fails on several.
Result<std::optional<std::string>> find_tarball(const std::vector<std::string>& names,
                                                std::string_view prefix, std::string_view stamp);

/// As `find_tarball`, but there must be one.
Result<std::string> pick_tarball(const std::vector<std::string>& names, std::string_view prefix,
                                 std::string_view stamp);

/// The first well-formed digest that a sums file gives for `name`, in lower case.
std::optional<std::string> sha256_for(std::string_view sums, std::string_view name);

}  // namespace corvel::pi
