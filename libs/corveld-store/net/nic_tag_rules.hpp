// The NIC tags that a declared compute node's links provide beyond the implied `admin` tag.
#pragma once

#include <set>
#include <span>
#include <string>

#include "corvel-base/result.hpp"
#include "corveld-store/net/boot_networking.hpp"

namespace corvel::store {

/// Checks one link's tags in order: a well-formed name other than `admin`, not yet in `declared`
/// (the names of the node's links checked before), and a tag MTU of 1500 to 9000. Each accepted
/// name is added to `declared`; the first refusal is a conflict.
Result<> validate_nic_tags(std::span<const CnNicTag> tags, std::set<std::string>& declared);

}  // namespace corvel::store
