// DNS messages as the network checks write and read them: a query with one question, whether a
// reply answers it, and the first A record of a reply's answers. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "corvel-base/address.hpp"
#include "dns-wire/message.hpp"  // the record types

namespace corvel::dns_wire {

/// Recursion desired, class IN. The name's empty labels are skipped, so "" and "." are the root; a
/// label longer than 63 bytes is cut, and bytes are copied as they stand.
std::vector<uint8_t> dns_query(uint16_t id, std::string_view name, uint16_t type);

/// A response to the query with this id that reports no error.
bool dns_answered(std::span<const uint8_t> reply, uint16_t id);

/// The address of the first answer of type A with four bytes of data, whatever precedes it.
std::optional<Ipv4Addr> dns_first_a(std::span<const uint8_t> reply);

}  // namespace corvel::dns_wire
