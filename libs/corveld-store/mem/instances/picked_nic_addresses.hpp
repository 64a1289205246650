// The addresses picked so far by one request that gives an instance several NICs, before any of
// them is stored. The taken addresses of a subnet are those of its stored NICs (the NIC table's
// index, which files a NIC's addresses as it is put) and the request's own picks, so two NICs of
// one request never get the same address; a request that fails drops its picks and leaves
// nothing behind. A subnet's platform address is held on the subnet, not here.
#pragma once

#include <set>
#include <utility>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/mem/inner.hpp"

namespace corvel::store::mem {

class PickedNicAddresses {
 public:
  /// What the allocators must skip in the subnet.
  std::set<Ipv4Addr> taken_v4(const Inner& inner, const Uuid& subnet_id) const;
  std::set<Ipv6Addr> taken_v6(const Inner& inner, const Uuid& subnet_id) const;

  /// A NIC's settled address.
  void pick(const Uuid& subnet_id, Ipv4Addr address) {
    ipv4_picks_.emplace_back(subnet_id, address);
  }
  void pick(const Uuid& subnet_id, Ipv6Addr address) {
    ipv6_picks_.emplace_back(subnet_id, address);
  }

 private:
  std::vector<std::pair<Uuid, Ipv4Addr>> ipv4_picks_;
  std::vector<std::pair<Uuid, Ipv6Addr>> ipv6_picks_;
};

}  // namespace corvel::store::mem
