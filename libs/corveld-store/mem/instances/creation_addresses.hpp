// The NICs of a new instance, chosen under the creation's write lock before anything is stored:
// the primary NIC's MAC and addresses (an address the MAC held before in the VPC, the subnet's NIC
// limit, the addresses the platform pins) and each extra NIC's. The addresses picked so far stay
// in the creation's `PickedNicAddresses`, so that two NICs of one instance never share one; a
// refusal drops them with the rest of the creation.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/base/mac_source.hpp"
#include "corveld-store/compute/instance.hpp"
#include "corveld-store/mem/inner.hpp"
#include "corveld-store/mem/instances/picked_nic_addresses.hpp"
#include "corveld-store/net/nics.hpp"
#include "corveld-store/net/subnet.hpp"
#include "corveld-store/sandbox/pool.hpp"

namespace corvel::store::mem {

/// A subnet with this many IPv4 addresses in use takes no further primary NIC.
inline constexpr size_t SUBNET_NIC_LIMIT = 4000;

/// What the NICs of one instance share.
struct NicOwner {
  Uuid tenant_id;
  Uuid project_id;
  Uuid instance_id;
  Time created_at;
};

/// The primary NIC's MAC in canonical form: the adopted entry's, else the request's, else a fresh
/// one, drawn once. Refused when a stored NIC holds it.
Result<std::string> primary_nic_mac(const Inner& inner, const NewInstance& request,
                                    const std::optional<SandboxPoolAdopt>& adopt,
                                    const RandomSource& random);

/// The primary NIC `id` on `subnet` with `mac`, its addresses picked.
Result<Nic> plan_primary_nic(const Inner& inner, const Subnet& subnet,
                             const PlatformInstanceSpec& spec, const NicOwner& owner,
                             const Uuid& id, std::string mac, PickedNicAddresses& picked);

/// One NIC for each extra entry of the request, in its order, after the NICs in `planned`, each
/// with a fresh id and a MAC that neither a stored NIC nor one planned holds.
Result<std::vector<Nic>> plan_extra_nics(const Inner& inner, std::span<const NewInstanceNic> extra,
                                         std::span<const Nic> planned, const NicOwner& owner,
                                         const std::function<Uuid()>& fresh_id,
                                         const RandomSource& random, PickedNicAddresses& picked);

/// Stores the NICs, each with the DHCP lease of its IPv4 address when it has one.
void store_nics(Inner& inner, std::span<const Nic> nics);

}  // namespace corvel::store::mem
