/*
 * Decides whether a subnet's blocks fit its VPC and its neighbours, and whether a VPC's own blocks
 * lie in private space, and words the refusals for deletes and busy gateways. The block rules
 * return plain text for the caller to wrap, while the delete and gateway refusals are ready-made
 * conflicts. Everything is judged from the arguments alone, so the overlap check is only as good
 * as the list of existing subnets it is given.
 */
#include "corveld-store/net/subnet_rules.hpp"

#include <algorithm>

#include "corveld-store/base/store_error.hpp"

namespace corvel::store {
namespace {

// Containment compares the first addresses as written, so a VPC block written with host bits
// set holds nothing that starts below its written address.
bool inside(const Cidr& inner, const Cidr& outer) {
  return outer.address.bits() <= inner.address.bits() && outer.last().bits() >= inner.last().bits();
}

bool overlap(const Cidr& a, const Cidr& b) {
  return b.contains(a.address) || b.contains(a.last()) || a.contains(b.address) ||
         a.contains(b.last());
}

Result<> contained(std::string_view family, std::string_view plan, const Vpc& vpc,
                   const std::optional<Cidr>& block, const std::optional<Cidr>& vpc_block) {
  // A family the subnet does not use passes before the VPC is looked at, so a subnet may take just
  // one of its VPC's families.
  if (!block) return {};
  if (!vpc_block) {
    return Error(
        fmt::format("subnet has {}_block but parent vpc {} has no {} plan", family, vpc.id, plan));
  }
  if (!inside(*block, *vpc_block)) {
    return Error(fmt::format("subnet {}_block {} is not contained in vpc {}_block {}", family,
                             block->to_string(), family, vpc_block->to_string()));
  }
  return {};
}

Result<> apart(std::string_view family, const std::optional<Cidr>& block, const Subnet& other,
               const std::optional<Cidr>& other_block) {
  // Blocks are compared within one family, and a side that lacks the block cannot clash.
  if (block && other_block && overlap(*block, *other_block)) {
    return Error(fmt::format("subnet {}_block {} overlaps existing subnet {} {}_block {}", family,
                             block->to_string(), other.id, family, other_block->to_string()));
  }
  return {};
}

}  // namespace

Result<> validate_subnet_cidrs(const Vpc& vpc, const std::optional<Cidr>& ipv4_block,
                               const std::optional<Cidr>& ipv6_block,
                               std::span<const Subnet> existing) {
  // Containment in the VPC is settled for both families before any neighbour is compared, and the
  // first failure ends the check.
  TRY(contained("ipv4", "IPv4", vpc, ipv4_block, vpc.ipv4_block));
  TRY(contained("ipv6", "IPv6", vpc, ipv6_block, vpc.ipv6_block));
  // The list must leave out the subnet being checked: ids are not compared, and a block overlaps
  // itself.
  for (const auto& other : existing) {
    TRY(apart("ipv4", ipv4_block, other, other.ipv4_block));
    TRY(apart("ipv6", ipv6_block, other, other.ipv6_block));
  }
  return {};
}

std::optional<std::string> vpc_block_problem(const std::optional<Cidr>& ipv4_block,
                                             const std::optional<Cidr>& ipv6_block) {
  if (ipv4_block) {
    static const Cidr PRIVATE[] = {*Cidr::parse("10.0.0.0/8"), *Cidr::parse("172.16.0.0/12"),
                                   *Cidr::parse("192.168.0.0/16"), *Cidr::parse("100.64.0.0/10")};
    const bool acceptable =
        ipv4_block->address.is_v4() && std::ranges::any_of(PRIVATE, [&](auto& r) {
          return ipv4_block->prefix >= r.prefix && r.contains(ipv4_block->network());
        });
    if (!acceptable) {
      return fmt::format(
          "ipv4_block {} must be private space: 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16 or "
          "100.64.0.0/10",
          ipv4_block->to_string());
    }
  }
  if (ipv6_block) {
    // The shift leaves the top byte of the 128-bit address. The prefix must be tested too:
    // fd00::/7 has the right top byte but also covers the addresses that begin with fc.
    const bool acceptable = ipv6_block->address.is_v6() && ipv6_block->prefix >= 8 &&
                            ipv6_block->address.bits() >> 120 == 0xfd;
    if (!acceptable) {
      return fmt::format("ipv6_block {} must be unique local space inside fd00::/8",
                         ipv6_block->to_string());
    }
  }
  return std::nullopt;
}

Error subnet_is_being_deleted(const Uuid& subnet_id) {
  return conflict("subnet {} is being deleted", subnet_id);
}

Error relay_blocks_subnet_delete(const Uuid& subnet_id, SshRelayState relay) {
  return conflict("subnet {} still has an ssh relay ({}); it must be torn down first", subnet_id,
                  relay);
}

Error load_balancer_blocks_subnet_delete() {
  return conflict("This subnet still has a load balancer. Delete the load balancer first.");
}

Error vpc_still_has(const Uuid& vpc_id, VpcContent content) {
  switch (content) {
    case VpcContent::Subnets:
      return conflict("vpc {} still has subnets attached; delete subnets first", vpc_id);
    case VpcContent::RouteTables:
      return conflict("vpc {} still has route tables attached; delete route tables first", vpc_id);
    case VpcContent::MainTableRoutes:
      // Leaves the switch for the last return, so every path yields a refusal.
      break;
  }
  return conflict("vpc {} still has routes in its main route table; delete routes first", vpc_id);
}

// `state` is put into the message as given, so pass text that is fit for the user to read.
Error nat_gateway_busy(const Uuid& gateway_id, std::string_view state) {
  return conflict("nat gateway {} is busy ({}); retry shortly", gateway_id, state);
}

}  // namespace corvel::store
