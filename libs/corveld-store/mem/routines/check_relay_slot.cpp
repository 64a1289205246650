// Apart from check_limits.cpp: it counts with the relay routines, which the subnet operations
// bring.
#include "corveld-store/mem/routines/check_limits.hpp"
#include "corveld-store/mem/routines/relay_slots.hpp"
#include "corveld-store/net/subnet.hpp"

namespace corvel::store::mem {

Result<> check_relay_slot(const Inner& inner, const Subnet& subnet) {
  const uint64_t elsewhere = tenant_relays_held(inner, subnet.tenant_id, subnet.id);
  const uint64_t all = tenant_relays_held(inner, subnet.tenant_id, Uuid{});
  if (all > elsewhere) return {};
  return check_limits(inner, subnet.tenant_id, std::nullopt, UsageDelta{.ssh_relays = 1});
}

}  // namespace corvel::store::mem
