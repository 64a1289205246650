/*
 * Manages the routes of route tables. Where the other listings here narrow by VPC, this one
 * narrows by route table. Creating a route takes three steps that must keep their order:
 * `TargetArgs::check` proves that exactly one target was given, the table is resolved, and
 * `TargetArgs::resolved` then turns the flag into the target that is sent.
 */
#include "corvel-admin-client/vpc.hpp"
#include "corveladm/commands/network/commands.hpp"
#include "corveladm/commands/resource.hpp"
#include "corveladm/resolve/network.hpp"
#include "corveladm/views/network.hpp"

namespace corveladm::commands {
namespace {

using admin::RouteTarget;

// Plays the part that `BY_VPC` plays for the kinds in a VPC: the same form of flag, but it
// resolves a route table within the scope.
constexpr ParentFlag BY_ROUTE_TABLE{
    .form = "--route-table <ROUTE_TABLE>",
    .help = "Within this route table (name, uuid, or prefix); otherwise every table in scope",
    .id = [](const Client& client, const Ref& ref,
             const ProjectScope& scope) { return resolve::route_table.id(client, ref, scope); },
};

constexpr Resource<admin::Route> ROUTES{
    .kind = resolve::route,
    .argument = "<ROUTE>",
    .path = "/v1/routes",
    .view = &views::ROUTE,
    .in_scope = resolve::routes_in,
    .parent = BY_ROUTE_TABLE,
    .guard = "route_list_v1",
    .in_parent =
        [](const Client& client, Uuid table, const Paging& paging) {
          // Here the parent id is a route table, the one that `BY_ROUTE_TABLE` resolved.
          return client.route_list().route_table(table).limit(PAGE_SIZE).all_items(paging);
        },
    .remove = [](const Client& client,
                 Uuid id) { return client.route_delete().route_id(id).send(); },
};

// The four ways to say where a route leads. The flags are declared without conflicts between them;
// `check` counts them instead, so one message covers both none and too many.
struct TargetArgs {
  std::optional<Ref> nat_gateway;
  bool blackhole = false;
  bool reject = false;
  bool virtual_gateway = false;

  void declare(Args& a) {
    a.add(nat_gateway, "--target-nat-gateway <NAT_GATEWAY>",
          "Target: send to a NAT gateway by UUID");
    a.add(blackhole, "--target-blackhole", "Target: blackhole the traffic");
    a.add(reject, "--target-reject", "Target: ICMP-reject the traffic");
    a.add(virtual_gateway, "--target-virtual-gateway", "Target: send to the VPC's virtual gateway");
  }

  Result<> check() const {
    // Each term is a bool that adds 0 or 1. --target-blackhole with --target-reject gives 2 and is
    // refused, and no flag at all gives 0 and is refused too.
    const int given = nat_gateway.has_value() + blackhole + reject + virtual_gateway;
    if (given == 1) return {};
    return fail(
        "exactly one of --target-nat-gateway, --target-blackhole, --target-reject, "
        "--target-virtual-gateway must be provided ({} given)",
        given);
  }

  // Call only after `check` has passed. The last line dereferences `nat_gateway` without a test,
  // which is sound only because exactly one target is set and the other three have been ruled out.
  // Were two set, the first match in this order would win unnoticed.
  Result<RouteTarget> resolved(const Client& client, const ProjectScope& scope) const {
    if (blackhole) return RouteTarget::Blackhole{};
    if (reject) return RouteTarget::Reject{};
    if (virtual_gateway) return RouteTarget::VirtualGateway{};
    // The only target that needs a lookup, and so the only one that can fail here; the other three
    // use neither the client nor the scope.
    return RouteTarget::NatGateway{TRY(resolve::nat_gateway.id(client, *nat_gateway, scope))};
  }
};

struct Create {
  Ref table;
  admin::NewRoute route;
  TargetArgs target;
  ProjectScopeArgs scope;

  void declare(Args& a) {
    a.add(table, "--route-table <ROUTE_TABLE>");
    a.add(route.name, "--name <NAME>");
    a.add(route.description, "--description <DESCRIPTION>").defaults_to("");
    a.add(route.destination, "--destination <DESTINATION>", "Destination CIDR");
    a.flatten(target);
    a.flatten(scope);
  }
};

Result<> route_create_v1(Context& ctx, const Create& args) {
  // Needs nothing but the flags, so a wrong number of targets is reported before a client is
  // opened or a name looked up.
  TRY(args.target.check());
  TRY(check_fields<admin::Route>(ctx.output));
  auto client = TRY(ctx.client());
  auto scope = TRY(args.scope.resolved(client));
  auto table = TRY(resolve::route_table.id(client, args.table, scope));

  auto route = args.route;
  // Resolved in the same scope as the table, so a NAT gateway given by name must be found there.
  route.target = TRY(args.target.resolved(client, scope));
  auto request = client.route_create().route_table(table).body(route);
  return show_result(ctx.output, TRY(request.send().context("/v1/routes create")));
}

constexpr Command COMMANDS[] = {
    command<list_all<ROUTES>>("list",
                              "List routes. Provide one of --route-table, --project, --tenant")
        .alias("ls"),
    command<show_one<ROUTES>>("show", "Read a single route by UUID"),
    command<route_create_v1>(
        "create",
        "Create a route in a route table. Exactly one of `--target-*` flags must be provided; "
        "NAT-gateway targets must live in the same VPC as the route table"),
    command<delete_one<ROUTES>>("delete",
                                "Delete a route by UUID. Server forbids deleting system routes "
                                "(e.g. the default route in the main route table); 409 Conflict")
        .alias("rm"),
};

}  // namespace

constinit const Command ROUTE = group("route", "Manage routes", COMMANDS);

}  // namespace corveladm::commands
