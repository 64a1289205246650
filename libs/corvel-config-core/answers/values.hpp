// What the texts of a document mean, said once so that validation, the resolver and the editors
// agree. Nothing here trims white space.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvel::config {

/// Only the hyphenated 8-4-4-4-12 form, in either case.
bool is_valid_uuid(std::string_view text);

/// Six groups of two lower-case digits joined by colons; the only form in which MACs are compared.
std::optional<std::string> normalize_mac(std::string_view text);

/// A host name by RFC 1123, without a trailing dot.
bool is_valid_hostname(std::string_view text);

/// A valid host name without a dot.
bool is_valid_host_label(std::string_view text);

/// Whether the object store takes this failure domain as the name of a rack.
bool is_valid_rack_name(std::string_view text);

/// The name of an object of the control plane: at most 63 letters, digits and hyphens that begin
/// with a lower-case letter, do not end in a hyphen, and are not a UUID.
bool is_valid_object_name(std::string_view text);

/// The longest NIC tag that the platform keeps.
inline constexpr size_t LONGEST_NIC_TAG = 31;

/// A NIC tag by the platform's rule: 1 to `LONGEST_NIC_TAG` ASCII letters, digits and "_". Such a
/// name never reads as an option or a path in a platform tool's argv.
bool is_valid_nic_tag(std::string_view text);

/// What follows the first dot, if anything does.
std::optional<std::string> parent_zone(std::string_view domain);

}  // namespace corvel::config
