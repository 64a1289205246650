/*
 * Draws MACs until the index of stored NICs lacks one; nothing is reserved until the caller stores
 * its NIC.
 */
#include "corveld-store/mem/routines/mint_unique_mac.hpp"

#include "corveld-store/mem/state/net.hpp"

namespace corvel::store::mem {

std::string mint_unique_mac(const Inner& inner, const RandomSource& random) {
  while (true) {
    std::string mac = generate_mac(random);
    if (!inner.net->nics.nic_macs.contains(mac)) return mac;
  }
}

}  // namespace corvel::store::mem
