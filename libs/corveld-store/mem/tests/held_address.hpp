// A public address held as an allocation holds it, for a test that seeds the holder's record.
#pragma once

#include <string_view>

#include "corvel-base/address.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/mem/inner.hpp"
#include "corveld-store/mem/routines/external_allocation.hpp"
#include "corveld-store/mem/state/net.hpp"

namespace corvel::store::mem {

/// Files `text` in the holder map of its family under "{kind}:{holder}" and gives the address,
/// for the seeded record's member: `.address = held(inner, "203.0.113.5", "floating_ip", id)`.
inline IpAddr held(Inner& inner, std::string_view text, std::string_view kind, const Uuid& holder) {
  const IpAddr address = IpAddr::parse(text).value();
  if (const auto v4 = address.v4()) {
    inner.net->public_ipv4_holders[*v4] = public_ip_holder(kind, holder);
  } else {
    inner.net->public_ipv6_holders[*address.v6()] = public_ip_holder(kind, holder);
  }
  return address;
}

}  // namespace corvel::store::mem
