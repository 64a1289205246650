#pragma once

#include "corvel-record/described.hpp"

namespace corvel::store {

/// An IP address family, as NAT gateways and floating-IP requests name it.
enum class AddressFamily {
  V4,
  V6,
};
CORVEL_DESCRIBED_ENUM(AddressFamily);

}  // namespace corvel::store
