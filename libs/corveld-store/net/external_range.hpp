// The consistency checks of an external subnet's ranges, run when one is created or reconfigured.
#pragma once

#include <cstdint>
#include <optional>

#include "corvel-base/result.hpp"
#include "corveld-store/net/subnet.hpp"

namespace corvel::store {

/// A declared range MTU may not exceed its NIC tag's.
Result<> external_range_mtu(std::optional<uint32_t> range_mtu, uint32_t nic_tag_mtu);

/// Known purposes, the gateways that a NAT-gateway range needs, and gateways and reserved
/// addresses inside the block of their family. The first failing check is a conflict.
Result<> external_range_purposes(const NewExternalSubnet& range);

}  // namespace corvel::store
