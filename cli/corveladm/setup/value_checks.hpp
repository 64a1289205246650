// The checks of one setup value from outside (the TOML profile or a flag), each naming where the
// value came from. Made when the value is read, so that a dry run refuses what the real run would,
// and a refused value never reaches the host.
#pragma once

#include <cstdint>
#include <string_view>

#include "corveladm/names.hpp"

namespace corveladm::setup {

/// The most GiB that a zone's memory cap or quota may hold: in bytes it still fits in a signed
/// 64-bit count, as the platform's tools keep sizes.
inline constexpr uint64_t LARGEST_GIB = (uint64_t(1) << 33) - 1;

/// A size in GiB: at least 1, at most `LARGEST_GIB`.
Result<> check_gib(std::string_view key, uint64_t gib);

/// One IPv4 address in dotted form.
Result<> check_ipv4(std::string_view key, std::string_view text);

/// An IPv4 mask in dotted form, its ones all before its zeros.
Result<> check_netmask(std::string_view key, std::string_view text);

/// The database's address, or the peers of a running cluster joined by commas. One address is
/// the new database zone's IP, so it is plain IPv4, without a port.
Result<> check_fdb_peers(std::string_view key, std::string_view text);

/// A NIC tag name by the platform's rule: 1 to 31 ASCII letters, digits and "_".
Result<> check_nic_tag(std::string_view key, std::string_view text);

/// A release channel's name, which becomes one segment of the channel's URL: an ASCII letter or
/// digit, then letters, digits, ".", "_" and "-".
Result<> check_channel_name(std::string_view key, std::string_view text);

}  // namespace corveladm::setup
