// External IPs of projects: made idempotent by the caller's id with an address of the configured
// pool, read, and released through a quarantine that keeps the address out of the pool for its
// 30 minutes; the sweep then frees what is due, the longest due first.
#include <algorithm>
#include <tuple>
#include <vector>

#include "corveld-store/mem/external_addresses/external_address_family.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/routines/charge_usage.hpp"
#include "corveld-store/mem/routines/check_limits.hpp"
#include "corveld-store/mem/routines/external_allocation.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/mem/state/services.hpp"
#include "corveld-store/mem/state/tenancy.hpp"

namespace corvel::store::mem {
namespace {

// The two deltas must stay opposites: creation charges the first and the sweep charges the second,
// so an IP that is created and later freed leaves the usage where it began. Release itself charges
// nothing.
constexpr UsageDelta ONE_EXTERNAL_IP{.external_ips = 1};
constexpr UsageDelta NO_EXTERNAL_IP{.external_ips = -1};

ExternalIpEvent event_at(const ExternalIp& ip, ExternalIpEventKind kind, Time now) {
  ExternalIpEvent event = ExternalIpEvent::for_row(ip, std::move(kind));
  event.at = now;
  return event;
}

// Decides whether a repeated create is a retry. The description is not compared, so a repeat that
// differs only there gets the existing record with its old description.
bool same_request(const ExternalIp& stored_ip, const Uuid& tenant_id, const Uuid& project_id,
                  const std::string& name, ExternalIpKind kind) {
  return stored_ip.tenant_id == tenant_id && stored_ip.project_id == project_id &&
         stored_ip.name == name && stored_ip.kind == kind;
}

/// Removes the address's entry of the index when it is the holder's.
void drop_holder(NetArea& net, const IpAddr& address, const std::string& holder) {
  // Generic because the IPv4 and IPv6 indexes have different key types. An address that is missing
  // or held under another name is left alone, so a caller cannot free what someone else holds.
  const auto drop = [&](auto& holders, const auto& key) {
    const auto found = holders.find(key);
    if (found != holders.end() && found->second == holder) holders.erase(found);
  };
  if (const auto v4 = address.v4()) {
    drop(net.public_ipv4_holders, *v4);
  } else {
    drop(net.public_ipv6_holders, *address.v6());
  }
}

}  // namespace

Result<ExternalIp> MemExternalAddresses::create_external_ip(const Uuid& id, const Uuid& tenant_id,
                                                            const Uuid& project_id,
                                                            ExternalIpKind kind,
                                                            NewExternalIp request, Time now) {
  return frame_.change(
      writes("create_external_ip"), [&] { return request.validate(); },
      [&](Inner& inner) -> Result<ExternalIp> {
        ServicesArea& services = *inner.services;
        // Comes before the name and limit checks so that a retry gets its record back with no
        // second address, event or charge. Checked later, the retry could be refused over its own
        // name or a ceiling it had itself filled.
        if (const ExternalIp* existing = services.external_ips.find(id)) {
          if (same_request(*existing, tenant_id, project_id, request.name, kind)) return *existing;
          return Error::of(id_reused(id));
        }
        // The sweep puts each freed id into this index, so an id whose record is gone cannot be
        // used to create another IP.
        if (services.external_ip_index.contains(id)) return Error::of(already_freed(id));
        TRY(owned(inner.tenancy->projects, project_id, tenant_id, &Project::tenant_id));
        // Names are keyed together with the project, so two projects may use the same name.
        if (services.external_ips.external_ip_names.contains(std::pair{project_id, request.name})) {
          return Error::of(name_taken(request.name));
        }
        const Tenant* tenant = TRY(stored(inner.tenancy->tenants, tenant_id));
        // Checked before an address is taken, so a refusal over limits has nothing to give back.
        TRY(check_limits(inner, tenant_id, project_id, ONE_EXTERNAL_IP));
        // The family is fixed to IPv4 whatever the request says, and the record's id is passed
        // along as the holder.
        const ExternalAllocation allocation = TRY(alloc_from_configured_pool(
            inner, AddressPurpose::ExternalIp, AddressFamily::V4, id, tenant->silo_id));
        // The record names the network its address came from. An allocation without one gives
        // the address back before it is refused, so the refusal leaves nothing held; past this
        // point nothing refuses.
        if (!allocation.network_id) {
          drop_holder(*inner.net, allocation.address, public_ip_holder("external_ip", id));
          return Error::of(
              StoreError{StoreError::Backend{"external IP allocated without a network"}});
        }
        const ExternalIp ip{.id = id,
                            .silo_id = tenant->silo_id,
                            .tenant_id = tenant_id,
                            .project_id = project_id,
                            .name = std::move(request.name),
                            .description = request.description.value_or(""),
                            .kind = kind,
                            .state = ExternalIpState::Held,
                            .address = allocation.address,
                            .network_id = *allocation.network_id,
                            .external_nic_tag = allocation.nic_tag,
                            .created_at = now,
                            .updated_at = now};
        TRY(services.external_ips.put(id, ip));
        services.external_ip_events.push_back(
            event_at(ip, ExternalIpEventKind{ExternalIpEventKind::Allocated{}}, now));
        // Charges the same delta that the limits were checked against, so check and charge cannot
        // drift apart.
        charge_usage(inner, tenant_id, project_id, ONE_EXTERNAL_IP, now);
        return ip;
      });
}

Result<ExternalIp> MemExternalAddresses::get_external_ip(const Uuid& id) {
  return frame_.look(reads("get_external_ip"), [&](const Inner& inner) -> Result<ExternalIp> {
    return *TRY(stored(inner.services->external_ips, id));
  });
}

Result<ExternalIp> MemExternalAddresses::release_external_ip_record(const Uuid& id, Time now) {
  return frame_.change(
      writes("release_external_ip_record"), [&](Inner& inner) -> Result<ExternalIp> {
        ServicesArea& services = *inner.services;
        // A copy, so the stored record stays as it was until the put below, even if
        // `begin_release` refuses.
        ExternalIp ip = *TRY(stored(services.external_ips, id));
        // On false the record is returned as a success, with no write and no event.
        if (!TRY(begin_release(ip, now))) return ip;
        // Only the record and the log change here. The address holder, the record's place in the
        // table and the usage charge all stay until the sweep.
        TRY(services.external_ips.put(id, ip));
        services.external_ip_events.push_back(
            event_at(ip, ExternalIpEventKind{ExternalIpEventKind::Releasing{}}, now));
        return ip;
      });
}

Result<uint64_t> MemExternalAddresses::free_released_external_ips(Time now, uint64_t limit) {
  return frame_.change(writes("free_released_external_ips"), [&](Inner& inner) -> Result<uint64_t> {
    ServicesArea& services = *inner.services;
    // Due records are copied out first: erasing from the table while walking it would disturb the
    // loop, and the event and the charge still need the fields after the record is erased.
    std::vector<ExternalIp> due;
    for (const auto& [id, ip] : services.external_ips) {
      // An IP is due at the very moment it becomes releasable, not only after it. The check that
      // `releasable_at` is set also lets the sort below dereference it.
      if (ip.state == ExternalIpState::Releasing && ip.releasable_at && *ip.releasable_at <= now) {
        due.push_back(ip);
      }
    }
    // The id breaks ties between equal times, so which records a limited sweep picks does not
    // depend on the table's order.
    std::ranges::sort(due, {},
                      [](const ExternalIp& ip) { return std::tuple{*ip.releasable_at, ip.id}; });
    // Cut only after sorting, so with five due and a limit of 2 the two longest due are freed and
    // three wait for a later sweep. A limit of 0 frees none.
    if (due.size() > limit) due.resize(limit);
    for (const ExternalIp& ip : due) {
      drop_holder(*inner.net, ip.address, public_ip_holder("external_ip", ip.id));
      services.external_ips.erase(ip.id);
      // Remembers the id as the record goes, which is what makes a later create with it answer
      // that it was already freed.
      services.external_ip_index.insert(ip.id);
      services.external_ip_events.push_back(
          event_at(ip, ExternalIpEventKind{ExternalIpEventKind::Freed{}}, now));
      charge_usage(inner, ip.tenant_id, ip.project_id, NO_EXTERNAL_IP, now);
    }
    // Counts what was freed after the cut, so a result equal to the limit may mean that more are
    // due.
    return due.size();
  });
}

}  // namespace corvel::store::mem
