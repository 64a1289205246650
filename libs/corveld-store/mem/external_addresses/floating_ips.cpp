// Floating IPs of projects: made with an address of the source the request names, attached to a
// NIC whose instance has a node (plainly, or only while the node is the one the caller last
// saw), detached, read, and deleted once detached.
#include <variant>

#include "corveld-store/base/validate.hpp"
#include "corveld-store/mem/external_addresses/external_address_family.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/routines/charge_usage.hpp"
#include "corveld-store/mem/routines/check_limits.hpp"
#include "corveld-store/mem/routines/external_allocation.hpp"
#include "corveld-store/mem/routines/standing_status.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/mem/state/tenancy.hpp"

namespace corvel::store::mem {
namespace {

// Keeps three records in step for each floating IP: its row, the holder entry of its public
// address, and the usage charged to its tenant and project. Creating one checks the request,
// project, name and limits, then allocates the address, stores the row and charges the usage;
// deleting undoes all three. In between, attaching and detaching edit only the row, which names
// the NIC and the node it is served from. Both attach calls share one routine and differ only in
// whether they state the node they expect. Each change runs inside one frame call, so its checks
// and writes see the same state.
constexpr UsageDelta ONE_EXTERNAL_IP{.external_ips = 1};
// Gives back on deletion what creation charged. Detaching does not use it, so a detached floating
// IP still counts towards usage.
constexpr UsageDelta NO_EXTERNAL_IP{.external_ips = -1};

// Needs no state, so `create_floating_ip` runs it before entering the frame. It also settles which
// source the request names.
Result<FloatingIpSource> check_request(const NewFloatingIp& request) {
  if (auto checked = check_basics("floating_ip", request.name, 63, false); !checked) {
    return as_store_error(checked.error());
  }
  return floating_ip_source(request);
}

/// The address from the request's source, for the holder `id` and the tenant's silo.
Result<ExternalAllocation> allocate(Inner& inner, const FloatingIpSource& source,
                                    const Uuid& tenant_id, const Uuid& id,
                                    const std::optional<Uuid>& silo) {
  constexpr AddressPurpose PURPOSE = AddressPurpose::FloatingIp;
  // With only a family given, the configured pool for that family supplies the address.
  if (const auto* family = std::get_if<FloatingIpSource::Family>(&source.choice)) {
    return alloc_from_configured_pool(inner, PURPOSE, family->family, id, silo);
  }
  if (const auto* network = std::get_if<FloatingIpSource::Network>(&source.choice)) {
    const Subnet range = TRY(named_external_range(inner, network->network_id, tenant_id, silo));
    // A named range is served from IPv4 whenever it has an IPv4 block, and from IPv6 only when it
    // has none. A range with both blocks whose IPv4 addresses are used up is refused; it does not
    // fall back to IPv6.
    AddressFamily family = AddressFamily::V4;
    if (!range.ipv4_block) {
      if (!range.ipv6_block) {
        return Error::of(StoreError{StoreError::ExternalPoolExhausted{fmt::format(
            "external subnet {} has no addressable block", network->network_id.to_string())}});
      }
      family = AddressFamily::V6;
    }
    const IpAddr address = TRY(alloc_external_in_subnet(inner, range, family, PURPOSE, id, silo));
    return ExternalAllocation{address, network->network_id, range.nic_tag};
  }
  // The two other choices have returned by now. `std::get` would throw on any alternative but the
  // pool, so a new kind of source needs its own branch above.
  const Uuid& pool_id = std::get<FloatingIpSource::Pool>(source.choice).pool_id;
  const auto members = TRY(named_pool_networks(inner, pool_id, silo));
  return alloc_external_from_pool(inner, pool_id, members, std::nullopt, PURPOSE, id, silo);
}

// Spells a node for the conflict text, so that an absent one reads as "None" and not as a blank.
std::string written(const std::optional<Uuid>& id) {
  return id ? fmt::format("Some({})", id->to_string()) : "None";
}

/// Attaches the floating IP to the NIC of an instance placed on a node; "not found" for a NIC
/// of another project.
Result<FloatingIp> attach(Inner& inner, const Uuid& id, const Uuid& nic_id, Frame& frame,
                          const std::optional<std::optional<Uuid>>& expected_host) {
  NetArea& net = *inner.net;
  FloatingIp ip = *TRY(stored(net.floating_ips, id));
  // The outer optional says whether to check at all, the inner one which node is expected. An
  // engaged outer with an empty inner demands that the floating IP has no node yet.
  if (expected_host && ip.hosted_cn != *expected_host) {
    return conflict(
        "floating ip {} hosted_cn changed under the attach (expected {}, found {}); "
        "release-before-claim ordering violated",
        id.to_string(), written(*expected_host), written(ip.hosted_cn));
  }
  const Nic* nic = TRY(stored(net.nics, nic_id));
  if (nic->tenant_id != ip.tenant_id || nic->project_id != ip.project_id) return not_found();
  const Instance* instance = TRY(stored(inner.compute->instances, nic->instance_id));
  // The node is copied into the floating IP below, so an instance that has not been placed has
  // nothing to offer.
  if (!instance->host_cn_uuid) {
    return conflict("instance {} has no host CN yet; cannot attach floating ip",
                    instance->id.to_string());
  }
  // An earlier attachment is overwritten, not refused, so attaching to a second NIC moves the
  // floating IP there.
  ip.attached_to = FloatingIpAttachment{
      .instance_id = nic->instance_id, .nic_id = nic_id, .attached_at = frame.now()};
  // This is a copy taken at attach time, and it is the value a later compare-and-set attach is
  // checked against. Nothing here updates it when the instance gets another node.
  ip.hosted_cn = instance->host_cn_uuid;
  ip.updated_at = frame.now();
  TRY(net.floating_ips.put(id, ip));
  return ip;
}

}  // namespace

// Returns request errors before the frame is entered, then checks ownership, name and limits in
// one change. These come ahead of the allocation so that a refusal leaves no address held.
Result<FloatingIp> MemExternalAddresses::create_floating_ip(const Uuid& tenant_id,
                                                            const Uuid& project_id,
                                                            NewFloatingIp request) {
  const auto source = check_request(request);
  if (!source) return source.error();
  const Uuid id = frame_.random_uuid();
  return frame_.change(writes("create_floating_ip"), [&](Inner& inner) -> Result<FloatingIp> {
    NetArea& net = *inner.net;
    TRY(owned(inner.tenancy->projects, project_id, tenant_id, &Project::tenant_id));
    // Names are unique within a project, so two projects may each have a floating IP of the same
    // name.
    if (net.floating_ips.floating_ip_names.contains(NameIn{project_id, request.name})) {
      return conflict("floating ip with name {} already exists in project {}", quote(request.name),
                      project_id.to_string());
    }
    TRY(check_limits(inner, tenant_id, project_id, ONE_EXTERNAL_IP));
    const Claimant claimant = TRY(tenant_claimant(inner, tenant_id));
    // The allocation is the first change: nothing refuses after it.
    const ExternalAllocation allocation =
        TRY(allocate(inner, *source, tenant_id, id, claimant.tenant_id));
    const Time now = frame_.now();
    // The attachment and the node are left unset: a new floating IP starts detached and can be
    // deleted straight away.
    const FloatingIp ip{.id = id,
                        .tenant_id = tenant_id,
                        .project_id = project_id,
                        .name = std::move(request.name),
                        .description = request.description.value_or(""),
                        .address = allocation.address,
                        .network_id = allocation.network_id,
                        .external_nic_tag = allocation.nic_tag,
                        .created_at = now,
                        .updated_at = now};
    TRY(net.floating_ips.put(id, ip));
    charge_usage(inner, tenant_id, project_id, ONE_EXTERNAL_IP, frame_.now());
    return ip;
  });
}

Result<FloatingIp> MemExternalAddresses::get_floating_ip(const Uuid& id) {
  return frame_.look(reads("get_floating_ip"), [&](const Inner& inner) -> Result<FloatingIp> {
    return *TRY(stored(inner.net->floating_ips, id));
  });
}

// Passes an empty outer optional, so the current node is not compared and the attach goes ahead
// whatever it is.
Result<FloatingIp> MemExternalAddresses::attach_floating_ip(const Uuid& id, const Uuid& nic_id) {
  return frame_.change(writes("attach_floating_ip"), [&](Inner& inner) {
    return attach(inner, id, nic_id, frame_, std::nullopt);
  });
}

// The expected node becomes the engaged inner value even when it is empty. Expecting none while
// the row names a node is thus a conflict, reported as expected None, found Some(id).
Result<FloatingIp> MemExternalAddresses::attach_floating_ip_cas(
    const Uuid& id, const Uuid& nic_id, std::optional<Uuid> expected_hosted_cn) {
  return frame_.change(writes("attach_floating_ip_cas"), [&](Inner& inner) {
    return attach(inner, id, nic_id, frame_, expected_hosted_cn);
  });
}

// Clears the attachment and the node together, so a later compare-and-set attach must expect no
// node. The address stays held for this floating IP. Detaching one that is already detached
// succeeds and only moves its update time.
Result<FloatingIp> MemExternalAddresses::detach_floating_ip(const Uuid& id) {
  return frame_.change(writes("detach_floating_ip"), [&](Inner& inner) -> Result<FloatingIp> {
    auto& ips = inner.net->floating_ips;
    FloatingIp ip = *TRY(stored(ips, id));
    ip.attached_to.reset();
    ip.hosted_cn.reset();
    ip.updated_at = frame_.now();
    TRY(ips.put(id, ip));
    return ip;
  });
}

Result<> MemExternalAddresses::delete_floating_ip(const Uuid& id) {
  return frame_.change(writes("delete_floating_ip"), [&](Inner& inner) -> Result<> {
    NetArea& net = *inner.net;
    // A copy is needed, because the address, tenant and project are still read after the row is
    // erased.
    const FloatingIp ip = *TRY(stored(net.floating_ips, id));
    if (ip.attached_to) {
      return conflict("floating ip {} is currently attached; detach first", id.to_string());
    }
    net.floating_ips.erase(id);
    charge_usage(inner, ip.tenant_id, ip.project_id, NO_EXTERNAL_IP, frame_.now());
    // Dropping the holder entry is what makes the address free again; without it the address would
    // stay held by a floating IP that no longer exists.
    if (const auto v4 = ip.address.v4()) {
      net.public_ipv4_holders.erase(*v4);
    } else {
      net.public_ipv6_holders.erase(*ip.address.v6());
    }
    return {};
  });
}

}  // namespace corvel::store::mem
