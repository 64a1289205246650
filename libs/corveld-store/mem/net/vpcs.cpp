// VPCs: made whole with their VNI, main route table and intra-VPC rules, and removed once nothing
// is left in them.
#include <array>
#include <cstring>

#include "corveld-store/mem/core/page.hpp"
#include "corveld-store/mem/families.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/net/vpc_family.hpp"
#include "corveld-store/mem/routines/nat_gateway_bumps.hpp"
#include "corveld-store/mem/routines/record_name.hpp"
#include "corveld-store/mem/routines/seeded_firewall.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/mem/state/tenancy.hpp"
#include "corveld-store/net/subnet_rules.hpp"
#include "corveld-store/services/seed_firewall.hpp"

namespace corvel::store::mem {
namespace {

// Bounds the draws in `create_vpc`, so a crowded range ends in an error instead of an endless loop
// under the lock.
constexpr int VNI_DRAWS = 8;

/// A VNI drawn uniformly from the range assigned to VPCs.
uint32_t draw_vni(const Frame& frame) {
  // Eight bytes are asked for and copied into an integer that starts at zero. The copy takes the
  // smaller of the two sizes, so a shorter string leaves the remaining bytes zero and is not read
  // past its end.
  const std::string bytes = frame.random_bytes(sizeof(uint64_t));
  uint64_t value = 0;
  std::memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof value));
  // The remainder is smaller than the width of the range, so the result starts at the ceiling
  // itself and stops one short of `VPC_VNI_MAX`. With a ceiling of 100 and a maximum of 110, a
  // value of 27 would give 100 + 7 = 107.
  return VPC_VNI_RESERVED_CEILING +
         static_cast<uint32_t>(value % (VPC_VNI_MAX - VPC_VNI_RESERVED_CEILING));
}

}  // namespace

std::unique_ptr<VpcStore> make_vpc_store(Frame& frame) {
  return std::make_unique<MemVpcs>(frame);
}

Result<Vpc> MemVpcs::create_vpc(const Uuid& tenant_id, const Uuid& project_id, NewVpc request) {
  const auto valid_name = [&] { return check_record_name("vpc", request.name); };
  return frame_.change(writes("create_vpc"), valid_name, [&](Inner& inner) -> Result<Vpc> {
    auto& net = *inner.net;
    // The project is checked against the tenant through its `tenant_id` before anything is stored,
    // so a VPC is not made under another tenant's project.
    TRY(owned(inner.tenancy->projects, project_id, tenant_id, &Project::tenant_id));
    // Names are unique within a project, not across the store: the key pairs the project with the
    // name, so two projects may each have a VPC called "web".
    if (net.vpcs.vpc_names.contains(NameIn{project_id, request.name}))
      return vpc_name_taken(project_id, request.name);
    std::optional<uint32_t> vni;
    // A draw that is already held leaves `vni` empty and the loop goes on; the first free one ends
    // it. Eight held draws in a row give the error below, even if other values are still free.
    for (int draw = 0; draw < VNI_DRAWS && !vni; ++draw) {
      if (const uint32_t drawn = draw_vni(frame_); !net.vpcs.vpc_vnis.contains(drawn)) vni = drawn;
    }
    if (!vni) {
      return Error::of(StoreError{
          StoreError::Backend{fmt::format("VNI exhausted after {} retries", VNI_DRAWS)}});
    }

    const Uuid id = frame_.random_uuid();
    // Both ids are drawn before either record is built, because the records name each other: the
    // VPC holds its main table's id and the table holds the VPC's.
    const Uuid main_table = frame_.random_uuid();
    const Time now = frame_.now();
    // The name is moved out of the request here, so the code below reads `vpc.name`. A missing
    // description is stored as an empty one.
    const Vpc vpc{.id = id,
                  .tenant_id = tenant_id,
                  .project_id = project_id,
                  .main_route_table_id = main_table,
                  .name = std::move(request.name),
                  .description = std::move(request.description).value_or(""),
                  .vni = *vni,
                  .ipv4_block = request.ipv4_block,
                  .ipv6_block = request.ipv6_block,
                  .created_at = now};
    TRY(net.route_tables.put(main_table,
                             RouteTable{.id = main_table,
                                        .tenant_id = tenant_id,
                                        .project_id = project_id,
                                        .vpc_id = id,
                                        .name = "main",
                                        .description = "Main route table for VPC " + vpc.name,
                                        .is_main = true,
                                        .created_at = now}));
    TRY(net.vpcs.put(id, vpc));
    // The rules are derived from the finished VPC, one id drawn for each place in the array, and
    // are given the same `now` as the VPC and its table.
    const std::array ids{frame_.random_uuid(), frame_.random_uuid()};
    for (auto& rule : intra_vpc_rules(vpc, ids, now)) insert_seeded_firewall_rule(inner, rule);
    return vpc;
  });
}

Result<Vpc> MemVpcs::update_vpc(const Uuid& id, VpcUpdate update) {
  const auto valid_name = [&]() -> Result<> {
    // An update without a name has nothing to check, and the stored name stays as it is.
    if (!update.name) return {};
    return check_record_name("vpc", *update.name);
  };
  return frame_.change(writes("update_vpc"), valid_name, [&](Inner& inner) -> Result<Vpc> {
    auto& vpcs = inner.net->vpcs;
    // The edit goes through `modify`, whose error ends the call. The lookup below is therefore
    // reached only for a VPC that is stored, and needs no null check.
    TRY(vpcs.modify(id, [&](Vpc& vpc) {
      if (update.name) vpc.name = *update.name;
      if (update.description) vpc.description = *update.description;
    }));
    return *vpcs.find(id);
  });
}

Result<> MemVpcs::delete_vpc(const Uuid& id) {
  return frame_.change(writes("delete_vpc"), [&](Inner& inner) -> Result<> {
    auto& net = *inner.net;
    // A copy, not a reference: the main route table's id is still needed after the VPC has been
    // erased. The checks that follow all come before the first removal, so a refusal leaves the
    // VPC's contents in place.
    const Vpc vpc = *TRY(stored(net.vpcs, id));
    if (!net.subnets.subnets_by_vpc.ids(id).empty()) return vpc_still_has(id, VpcContent::Subnets);
    for (const Uuid& table : net.route_tables.route_tables_by_vpc.ids(id)) {
      // The main table does not count as content, since it was made with the VPC and goes with it.
      // Any other table must be deleted first.
      if (!net.route_tables.find(table)->is_main) return vpc_still_has(id, VpcContent::RouteTables);
    }
    // The set is copied because the gateways are deleted while it is walked further down, and the
    // index it comes from must be free to change meanwhile.
    const std::set<Uuid> gateways = net.nat_gateways.nat_gateways_by_vpc.ids(id);
    for (const Uuid& gateway : gateways) {
      // Each gateway is examined before one is deleted. A single gateway in either of these two
      // states refuses the whole call; gateways in other states do not hold the VPC back.
      const NatGatewayState state = net.nat_gateways.find(gateway)->state;
      if (state == NatGatewayState::Materializing || state == NatGatewayState::Reaping) {
        return nat_gateway_busy(gateway, record::wire_name(state));
      }
    }
    if (!net.routes.routes_by_table.ids(vpc.main_route_table_id).empty())
      return vpc_still_has(id, VpcContent::MainTableRoutes);

    const Time now = frame_.now();
    for (const Uuid& gateway : gateways) cascade_delete_nat_gateway(inner, gateway, now);
    net.vpcs.erase(id);
    // Uses the id from the copy taken above. Without this step the table would stay behind, naming
    // a VPC that is gone.
    net.route_tables.erase(vpc.main_route_table_id);
    return {};
  });
}

Result<Vpc> MemVpcs::get_vpc(const Uuid& id) {
  return frame_.look(reads("get_vpc"), [&](const Inner& inner) -> Result<Vpc> {
    return *TRY(stored(inner.net->vpcs, id));
  });
}

Result<Vpc> MemVpcs::find_vpc_by_vni(uint32_t vni) {
  return frame_.look(reads("find_vpc_by_vni"), [&](const Inner& inner) -> Result<Vpc> {
    const auto& vpcs = inner.net->vpcs;
    // The index gives the id that holds the VNI, or null when none does. An id found there belongs
    // to a stored VPC, so the second lookup is dereferenced directly.
    const Uuid* id = vpcs.vpc_vnis.find(vni);
    if (!id) return not_found();
    return *vpcs.find(*id);
  });
}

Result<std::vector<Vpc>> MemVpcs::list_vpcs_in_project(const Uuid& project_id) {
  return frame_.look(reads("list_vpcs_in_project"),
                     [&](const Inner& inner) -> Result<std::vector<Vpc>> {
                       const auto& vpcs = inner.net->vpcs;
                       std::vector<Vpc> found;
                       for (const Uuid& id : vpcs.vpcs_by_project.ids(project_id))
                         found.push_back(*vpcs.find(id));
                       return found;
                     });
}

Result<Page<Vpc>> MemVpcs::list_vpcs_page(const Uuid& project_id, std::optional<Uuid> after,
                                          uint64_t limit) {
  return frame_.look(reads("list_vpcs_page"), [&](const Inner& inner) -> Result<Page<Vpc>> {
    const auto& vpcs = inner.net->vpcs;
    // The page is cut from the project's own ids, so `after` is the id the previous page ended on
    // and VPCs of other projects do not use up the limit.
    return index_page<Vpc>(vpcs.vpcs_by_project.ids(project_id), after, limit, MAX_PAGE,
                           [&](const Uuid& id) { return vpcs.find(id); });
  });
}

}  // namespace corvel::store::mem
