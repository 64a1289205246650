// Small readings of a zone's configuration export for the operations that change an existing
// zone, each a scan of its own over the trimmed lines. None of them fails: where the text does
// not say, they give none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvel::quarn {

/// The dataset's parent: the text before its last "/", or the whole name.
std::string zoneroot_of(std::string_view dataset);

/// The volume of the first device block that is marked boot and matches a zvol.
std::optional<std::string> boot_disk_dataset(std::string_view export_text);

/// The value of the flexible-disk-size attribute, in either of its written forms.
std::optional<uint64_t> flexible_disk_size_mib(std::string_view export_text);

/// Whether the line, without white space, holds `name=boot,` and `value="true"`.
bool is_boot_property(std::string_view line);

/// The digits after the first "value=" (and any quotes) of the line.
std::optional<uint64_t> attr_value_from_parenthesised(std::string_view line);

/// The names of the dataset resources, in text order.
std::vector<std::string> delegated_datasets(std::string_view export_text);

}  // namespace corvel::quarn
