// DHCP within a VPC: its one pool, the addresses operators pin to MACs, and the leases handed
// out. Every MAC is checked and brought to its canonical form before the lock.
#include <algorithm>
#include <string>

#include "corveld-store/base/validate.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/nics/nic_family.hpp"
#include "corveld-store/mem/routines/dhcp_leases.hpp"
#include "corveld-store/mem/state/net.hpp"

namespace corvel::store::mem {
namespace {

/// The records of one VPC in a table kept by (VPC, MAC), in MAC order: one range of it.
template <class Table, class Each>
void each_of_vpc(const Table& table, const Uuid& vpc_id, Each&& each) {
  const auto& records = table.records();
  // Keys are ordered by VPC first, so the records of one VPC stand side by side. The walk starts
  // at the lower bound for the VPC and stops at the first key of another VPC or at the end of the
  // table.
  for (auto at = records.lower_bound(VpcMac{vpc_id, ""});
       at != records.end() && at->first.first == vpc_id; ++at)
    each(at->second);
}

}  // namespace

Result<DhcpPool> MemNics::set_dhcp_pool(const Uuid& vpc_id, NewDhcpPool request) {
  return frame_.change(writes("set_dhcp_pool"), [&](Inner& inner) -> Result<DhcpPool> {
    auto& net = *inner.net;
    // A pool can be set only for a stored VPC; an unknown one gives "not found".
    TRY(stored(net.vpcs, vpc_id));
    const Time now = frame_.now();
    // Read before the new pool is put in its place, since the old creation time is carried over. A
    // pool set at second 0 and again at second 5 keeps 0 as `created_at` and gets 5 as
    // `updated_at`; every other field comes from the new request.
    const DhcpPool* existing = net.dhcp_pools.find(vpc_id);
    const DhcpPool pool{.vpc_id = vpc_id,
                        .lease_seconds_default = request.lease_seconds_default,
                        .excluded_ipv4 = std::move(request.excluded_ipv4),
                        .additional_options = std::move(request.additional_options),
                        .created_at = existing ? existing->created_at : now,
                        .updated_at = now};
    TRY(net.dhcp_pools.put(vpc_id, pool));
    return pool;
  });
}

Result<std::optional<DhcpPool>> MemNics::get_dhcp_pool(const Uuid& vpc_id) {
  return frame_.look(reads("get_dhcp_pool"),
                     [&](const Inner& inner) -> Result<std::optional<DhcpPool>> {
                       // A VPC without a pool is an ordinary answer here, an empty optional,
                       // whereas clearing a pool that is not there is an error.
                       return copy_if_stored(inner.net->dhcp_pools, vpc_id);
                     });
}

Result<> MemNics::clear_dhcp_pool(const Uuid& vpc_id) {
  return frame_.change(writes("clear_dhcp_pool"), [&](Inner& inner) -> Result<> {
    // `erase` tells whether there was a pool to remove, so a second clear in a row gives "not
    // found".
    if (!inner.net->dhcp_pools.erase(vpc_id)) return not_found();
    return {};
  });
}

Result<DhcpReservation> MemNics::create_dhcp_reservation(const Uuid& vpc_id,
                                                         NewDhcpReservation request) {
  // Declared outside both lambdas because it passes the canonical MAC from one to the other: the
  // check fills it in, and the body, which runs after it, builds the key from it.
  std::string mac;
  const auto canonical = [&]() -> Result<> {
    // Spellings with colons, dashes, dots or no separators come down to one: "020820abcdef" and
    // "02:08:20:AB:CD:EF" both become "02:08:20:ab:cd:ef". Without this, one MAC could hold
    // several records in a VPC. Anything that is not 12 hex digits ends the call here.
    mac = TRY(canonical_mac(request.mac));
    return {};
  };
  return frame_.change(
      writes("create_dhcp_reservation"), canonical, [&](Inner& inner) -> Result<DhcpReservation> {
        auto& net = *inner.net;
        const Vpc& vpc = *TRY(stored(net.vpcs, vpc_id));
        // True when some subnet of this VPC has set the requested address aside for the platform.
        // A subnet with no such address compares unequal and does not matter.
        const bool platform =
            std::ranges::any_of(net.subnets.subnets_by_vpc.ids(vpc_id), [&](const Uuid& id) {
              return net.subnets.find(id)->platform_reserved_ipv4 == request.ipv4;
            });
        const VpcMac key{vpc_id, mac};
        // The MAC's present reservation, or null, goes into the check. Asking again for the same
        // address passes, while a different address is refused until the old reservation is
        // deleted.
        TRY(check_dhcp_reservation(vpc.ipv4_block, request.ipv4, platform, mac,
                                   net.dhcp_reservations.find(key)));
        const DhcpReservation reservation{.vpc_id = vpc_id,
                                          .mac = mac,
                                          .ipv4 = request.ipv4,
                                          .hostname = std::move(request.hostname),
                                          .per_mac_options = std::move(request.per_mac_options),
                                          .created_at = frame_.now()};
        // A repeated request that passed the check replaces the stored reservation, so hostname,
        // options and creation time are those of the latest request.
        TRY(net.dhcp_reservations.put(key, reservation));
        return reservation;
      });
}

Result<DhcpReservation> MemNics::get_dhcp_reservation(const Uuid& vpc_id, std::string_view mac) {
  std::string canonical;
  const auto check = [&]() -> Result<> {
    canonical = TRY(canonical_mac(mac));
    return {};
  };
  return frame_.look(reads("get_dhcp_reservation"), check,
                     [&](const Inner& inner) -> Result<DhcpReservation> {
                       // The key is built from the canonical MAC, the form the reservation was
                       // stored under, so a caller may use a different spelling from the one it
                       // reserved with.
                       return *TRY(stored(inner.net->dhcp_reservations, VpcMac{vpc_id, canonical}));
                     });
}

Result<> MemNics::delete_dhcp_reservation(const Uuid& vpc_id, std::string_view mac) {
  std::string canonical;
  const auto check = [&]() -> Result<> {
    canonical = TRY(canonical_mac(mac));
    return {};
  };
  return frame_.change(writes("delete_dhcp_reservation"), check, [&](Inner& inner) -> Result<> {
    // Deleting a reservation that does not exist is an error, not a silent success.
    if (!inner.net->dhcp_reservations.erase(VpcMac{vpc_id, canonical})) return not_found();
    return {};
  });
}

Result<std::vector<DhcpReservation>> MemNics::list_dhcp_reservations(const Uuid& vpc_id) {
  return frame_.look(reads("list_dhcp_reservations"),
                     [&](const Inner& inner) -> Result<std::vector<DhcpReservation>> {
                       std::vector<DhcpReservation> found;
                       // The VPC itself is not looked up, so an unknown VPC gives an empty list,
                       // the same as a VPC with no reservations.
                       each_of_vpc(inner.net->dhcp_reservations, vpc_id,
                                   [&](const DhcpReservation& r) { found.push_back(r); });
                       return found;
                     });
}

Result<DhcpLease> MemNics::record_dhcp_lease(DhcpLease lease) {
  const auto canonical = [&]() -> Result<> {
    // The MAC is rewritten in the lease itself, so both the recorded lease and the one handed back
    // carry the canonical spelling.
    lease.mac = TRY(canonical_mac(lease.mac));
    return {};
  };
  return frame_.change(writes("record_dhcp_lease"), canonical,
                       [&](Inner& inner) -> Result<DhcpLease> {
                         record_lease(inner, lease);
                         return lease;
                       });
}

Result<DhcpLease> MemNics::get_dhcp_lease(const Uuid& vpc_id, std::string_view mac) {
  std::string canonical;
  const auto check = [&]() -> Result<> {
    canonical = TRY(canonical_mac(mac));
    return {};
  };
  return frame_.look(reads("get_dhcp_lease"), check, [&](const Inner& inner) -> Result<DhcpLease> {
    // The table keeps each lease inside a `RecordedLease`; callers get just the lease out of it.
    return TRY(stored(inner.net->dhcp_leases, VpcMac{vpc_id, canonical}))->lease;
  });
}

Result<> MemNics::delete_dhcp_lease(const Uuid& vpc_id, std::string_view mac) {
  std::string canonical;
  const auto check = [&]() -> Result<> {
    canonical = TRY(canonical_mac(mac));
    return {};
  };
  // The MAC's index follows its remaining leases, so a lease of the MAC in another VPC is
  // still found by `find_dhcp_lease_by_mac`.
  return frame_.change(writes("delete_dhcp_lease"), check, [&](Inner& inner) -> Result<> {
    // The VPC is part of the key, so leases the same MAC holds in other VPCs stay.
    if (!inner.net->dhcp_leases.erase(VpcMac{vpc_id, canonical})) return not_found();
    return {};
  });
}

namespace {

std::vector<DhcpLease> oldest_first(std::vector<DhcpLease> leases) {
  // Orders by VPC, then by creation time. Leases of VPC b made at 30 and 10 and one of VPC a made
  // at 50 come out as a 50, b 10, b 30. The sort is stable, so leases of one VPC with equal times
  // keep the order in which the table gave them.
  std::ranges::stable_sort(leases, [](const DhcpLease& a, const DhcpLease& b) {
    if (a.vpc_id != b.vpc_id) return a.vpc_id < b.vpc_id;
    return a.created_at < b.created_at;
  });
  return leases;
}

}  // namespace

Result<std::vector<DhcpLease>> MemNics::list_dhcp_leases(const Uuid& vpc_id) {
  return frame_.look(reads("list_dhcp_leases"),
                     [&](const Inner& inner) -> Result<std::vector<DhcpLease>> {
                       std::vector<DhcpLease> found;
                       // The walk yields MAC order, which is why the result is sorted again by age
                       // before it is returned.
                       each_of_vpc(inner.net->dhcp_leases, vpc_id,
                                   [&](const RecordedLease& l) { found.push_back(l.lease); });
                       return oldest_first(std::move(found));
                     });
}

Result<std::vector<DhcpLease>> MemNics::list_all_dhcp_leases() {
  return frame_.look(reads("list_all_dhcp_leases"),
                     [&](const Inner& inner) -> Result<std::vector<DhcpLease>> {
                       std::vector<DhcpLease> found;
                       // Takes the leases of every VPC; the sort below then groups them by VPC,
                       // with the oldest first in each group.
                       for (const auto& [key, recorded] : inner.net->dhcp_leases)
                         found.push_back(recorded.lease);
                       return oldest_first(std::move(found));
                     });
}

Result<DhcpLease> MemNics::find_dhcp_lease_by_mac(std::string_view mac) {
  std::string canonical;
  const auto check = [&]() -> Result<> {
    canonical = TRY(canonical_mac(mac));
    return {};
  };
  return frame_.look(reads("find_dhcp_lease_by_mac"), check,
                     [&](const Inner& inner) -> Result<DhcpLease> {
                       // The MAC may be leased in several VPCs. The lease recorded last wins, not
                       // the one with the latest `created_at`: if VPC a's lease is created at 10
                       // and VPC b's, created at 5, is recorded after it, b's is returned.
                       const DhcpLease* lease = latest_lease_of(inner, canonical);
                       if (!lease) return not_found();
                       return *lease;
                     });
}

}  // namespace corvel::store::mem
