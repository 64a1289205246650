// The rules on a VPC subnet's blocks, the address space a VPC may take, and the refusals of work
// on a subnet whose delete has begun or that something still holds.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "corvel-base/address.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/net/ssh_relay.hpp"
#include "corveld-store/net/subnet.hpp"
#include "corveld-store/net/vpc.hpp"

namespace corvel::store {

/// Each present block lies inside the VPC's block of its family, as written, and overlaps no
/// block of that family of the `existing` subnets, the first of them in the list named. The
/// refusal is a bare text for the caller to wrap.
Result<> validate_subnet_cidrs(const Vpc& vpc, const std::optional<Cidr>& ipv4_block,
                               const std::optional<Cidr>& ipv6_block,
                               std::span<const Subnet> existing);

/// The first problem with a VPC's blocks: IPv4 outside private or shared space, IPv6 outside
/// fd00::/8. None when both are acceptable or absent.
std::optional<std::string> vpc_block_problem(const std::optional<Cidr>& ipv4_block,
                                             const std::optional<Cidr>& ipv6_block);

/// The refusals of the subnet guards; the caller decides when one applies.
/// What is still in a VPC, in the order its delete asks: the refusal of the first that applies.
enum class VpcContent { Subnets, RouteTables, MainTableRoutes };
Error vpc_still_has(const Uuid& vpc_id, VpcContent content);
/// A NAT gateway of the VPC that is being made or taken down.
Error nat_gateway_busy(const Uuid& gateway_id, std::string_view state);

Error subnet_is_being_deleted(const Uuid& subnet_id);
Error relay_blocks_subnet_delete(const Uuid& subnet_id, SshRelayState relay);
Error load_balancer_blocks_subnet_delete();

}  // namespace corvel::store
