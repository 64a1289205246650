// Route tables and their routes. A route to a NAT gateway is part of that gateway's desired
// state: making or removing one raises the gateway's generation in the same change.
#include "corveld-store/mem/core/page.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/net/vpc_family.hpp"
#include "corveld-store/mem/routines/nat_gateway_bumps.hpp"
#include "corveld-store/mem/routines/record_name.hpp"
#include "corveld-store/mem/state/net.hpp"

namespace corvel::store::mem {

Result<RouteTable> MemVpcs::create_route_table(const Uuid& tenant_id, const Uuid& project_id,
                                               const Uuid& vpc_id, NewRouteTable request) {
  // The check reads request.name, which the change below moves out, so it has to run before the
  // record is built.
  const auto valid_name = [&] { return check_record_name("route_table", request.name); };
  return frame_.change(
      writes("create_route_table"), valid_name, [&](Inner& inner) -> Result<RouteTable> {
        auto& net = *inner.net;
        const Vpc* vpc = net.vpcs.find(vpc_id);
        // A vpc of another tenant or project gets the same answer as a missing one, so the refusal
        // does not show that it exists.
        if (!vpc || vpc->tenant_id != tenant_id || vpc->project_id != project_id)
          return not_found();
        // Tables made here are never main, so delete_route_table can remove them once they are
        // empty. A missing description is stored as an empty string.
        const RouteTable table{.id = frame_.random_uuid(),
                               .tenant_id = tenant_id,
                               .project_id = project_id,
                               .vpc_id = vpc_id,
                               .name = std::move(request.name),
                               .description = std::move(request.description).value_or(""),
                               .is_main = false,
                               .created_at = frame_.now()};
        TRY(net.route_tables.put(table.id, table));
        return table;
      });
}

Result<RouteTable> MemVpcs::get_route_table(const Uuid& id) {
  return frame_.look(reads("get_route_table"), [&](const Inner& inner) -> Result<RouteTable> {
    return *TRY(stored(inner.net->route_tables, id));
  });
}

Result<> MemVpcs::delete_route_table(const Uuid& id) {
  return frame_.change(writes("delete_route_table"), [&](Inner& inner) -> Result<> {
    auto& net = *inner.net;
    const RouteTable& table = *TRY(stored(net.route_tables, id));
    // A main table is refused even when it has no routes or subnets.
    if (table.is_main) {
      return conflict("route table {} is the main route table for vpc {}; delete the vpc instead",
                      id.to_string(), table.vpc_id.to_string());
    }
    // Deleting does not cascade: a table with a single route is refused until that route is
    // deleted, and the same holds for associated subnets.
    if (!net.routes.routes_by_table.ids(id).empty())
      return conflict("route table {} still has routes", id.to_string());
    if (!net.subnets.subnets_by_route_table.ids(id).empty())
      return conflict("route table {} is still associated with subnets", id.to_string());
    net.route_tables.erase(id);
    return {};
  });
}

Result<std::vector<RouteTable>> MemVpcs::list_route_tables_in_vpc(const Uuid& vpc_id) {
  return frame_.look(reads("list_route_tables_in_vpc"),
                     [&](const Inner& inner) -> Result<std::vector<RouteTable>> {
                       const auto& tables = inner.net->route_tables;
                       std::vector<RouteTable> found;
                       // Relies on the index listing only ids that have a record, since the result
                       // of find is dereferenced directly. The vpc itself is not looked up, so
                       // this path never answers not found for it.
                       for (const Uuid& id : tables.route_tables_by_vpc.ids(vpc_id))
                         found.push_back(*tables.find(id));
                       return found;
                     });
}

Result<Page<RouteTable>> MemVpcs::list_route_tables_page(const Uuid& vpc_id,
                                                         std::optional<Uuid> after,
                                                         uint64_t limit) {
  return frame_.look(
      reads("list_route_tables_page"), [&](const Inner& inner) -> Result<Page<RouteTable>> {
        const auto& tables = inner.net->route_tables;
        // The index holds ids only, so the last argument turns each one into its record.
        return index_page<RouteTable>(tables.route_tables_by_vpc.ids(vpc_id), after, limit,
                                      MAX_PAGE, [&](const Uuid& id) { return tables.find(id); });
      });
}

Result<Route> MemVpcs::create_route(const Uuid& tenant_id, const Uuid& project_id,
                                    const Uuid& vpc_id, const Uuid& route_table_id,
                                    NewRoute request) {
  const auto valid_name = [&] { return check_record_name("route", request.name); };
  return frame_.change(writes("create_route"), valid_name, [&](Inner& inner) -> Result<Route> {
    auto& net = *inner.net;
    const RouteTable* table = net.route_tables.find(route_table_id);
    // The table has to match the tenant, the project and the vpc; one mismatch reads as not found.
    if (!table || table->tenant_id != tenant_id || table->project_id != project_id ||
        table->vpc_id != vpc_id)
      return not_found();
    const Vpc& vpc = *TRY(stored(net.vpcs, vpc_id));
    // The canonical form serves the family check, the duplicate check and the stored route alike,
    // so all three see the same value.
    const Cidr destination = canonical_destination(request.destination);
    TRY(check_route_family(vpc, destination));
    // The key is the pair of table and destination, so the same destination may still appear in
    // another table.
    if (net.routes.route_by_destination.contains(std::pair{route_table_id, destination}))
      return route_destination_taken(route_table_id, destination);
    // Copied out now because the target is moved into the route below. Targets other than a NAT
    // gateway give no id and skip the ownership check and the bump.
    const std::optional<Uuid> gateway = nat_gateway_target(request.target);
    if (gateway) {
      // A gateway that does not exist is not found, while one that belongs to another vpc, tenant
      // or project is a conflict.
      const NatGatewayRecord& target = *TRY(stored(net.nat_gateways, *gateway));
      if (target.vpc_id != vpc_id || target.tenant_id != tenant_id ||
          target.project_id != project_id) {
        return conflict("nat gateway {} is not in vpc {}", gateway->to_string(),
                        vpc_id.to_string());
      }
    }

    // Read once, so the route's created_at and the gateway bump carry the same instant.
    const Time now = frame_.now();
    const Route route{.id = frame_.random_uuid(),
                      .tenant_id = tenant_id,
                      .project_id = project_id,
                      .vpc_id = vpc_id,
                      .route_table_id = route_table_id,
                      .name = std::move(request.name),
                      .description = std::move(request.description).value_or(""),
                      .destination = destination,
                      .target = std::move(request.target),
                      .created_at = now};
    TRY(net.routes.put(route.id, route));
    // Comes after the put, so a refused route returns before a generation is raised. The span
    // covers the single id inside the optional, which outlives the call.
    if (gateway) bump_nat_gateways(inner, std::span(&*gateway, 1), now);
    return route;
  });
}

Result<Route> MemVpcs::get_route(const Uuid& id) {
  return frame_.look(reads("get_route"), [&](const Inner& inner) -> Result<Route> {
    return *TRY(stored(inner.net->routes, id));
  });
}

Result<> MemVpcs::delete_route(const Uuid& id) {
  return frame_.change(writes("delete_route"), [&](Inner& inner) -> Result<> {
    // erase hands back the removed route, whose target is still needed to find the gateway. An
    // empty result means there was no such route, and nothing is bumped.
    const auto gone = inner.net->routes.erase(id);
    if (!gone) return not_found();
    // Only a route to a NAT gateway raises a generation; for other targets the erase is the whole
    // change.
    if (const auto gateway = nat_gateway_target(gone->target))
      bump_nat_gateways(inner, std::span(&*gateway, 1), frame_.now());
    return {};
  });
}

Result<std::vector<Route>> MemVpcs::list_routes_in_table(const Uuid& route_table_id) {
  return frame_.look(reads("list_routes_in_table"),
                     [&](const Inner& inner) -> Result<std::vector<Route>> {
                       const auto& routes = inner.net->routes;
                       std::vector<Route> found;
                       // Routes keep the order in which the index gives their ids; no sort by age
                       // follows. As with the tables, each indexed id must have a record.
                       for (const Uuid& id : routes.routes_by_table.ids(route_table_id))
                         found.push_back(*routes.find(id));
                       return found;
                     });
}

Result<Page<Route>> MemVpcs::list_routes_page(const Uuid& route_table_id, std::optional<Uuid> after,
                                              uint64_t limit) {
  return frame_.look(reads("list_routes_page"), [&](const Inner& inner) -> Result<Page<Route>> {
    const auto& routes = inner.net->routes;
    // Uses the same per-table index as list_routes_in_table, but fetches records through the
    // lookup passed in.
    return index_page<Route>(routes.routes_by_table.ids(route_table_id), after, limit, MAX_PAGE,
                             [&](const Uuid& id) { return routes.find(id); });
  });
}

}  // namespace corvel::store::mem
