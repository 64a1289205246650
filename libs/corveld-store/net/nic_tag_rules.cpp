/*
 * Checks the NIC tags declared for a node's links, stopping at the first refusal; the caller
 * passes the same `declared` set for each link of one node and a fresh one for the next node.
 */
#include "corveld-store/net/nic_tag_rules.hpp"

#include <algorithm>

#include "corvel-base/unicode.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {
namespace {

bool well_formed_tag(std::string_view name) {
  const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  // The empty test must precede `front()`, which is undefined on an empty string.
  return !name.empty() && name.size() <= 31 && lower(name.front()) && name != "admin" &&
         std::ranges::all_of(
             name, [&](char c) { return lower(c) || (c >= '0' && c <= '9') || c == '_'; });
}

}  // namespace

Result<> validate_nic_tags(std::span<const CnNicTag> tags, std::set<std::string>& declared) {
  for (const auto& tag : tags) {
    if (!well_formed_tag(tag.tag)) {
      return conflict(
          "declared_nodes nic tag {} must be 1-31 chars of [a-z0-9_], start with a letter, and "
          "not be `admin` (admin is implied)",
          quote(tag.tag));
    }
    // The name stays in the set even if the MTU is then refused.
    if (!declared.insert(tag.tag).second) {
      return conflict("declared_nodes nic tag {} appears twice on one node", tag.tag);
    }
    // A tag without an MTU passes.
    if (tag.mtu && (*tag.mtu < 1500 || *tag.mtu > 9000)) {
      return conflict("declared_nodes nic tag {} mtu {} must be 1500-9000", tag.tag, *tag.mtu);
    }
  }
  return {};
}

}  // namespace corvel::store
