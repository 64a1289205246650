/*
 * Manages the route tables of VPCs. `ROUTE_TABLES` describes the kind once, and the generic list,
 * show and delete commands as well as `create_in_vpc` work from that description. Creation adds
 * nothing of its own: the flags are read straight into the record that is sent.
 */
#include "corvel-admin-client/vpc.hpp"
#include "corveladm/commands/network/commands.hpp"
#include "corveladm/commands/network/in_vpc.hpp"
#include "corveladm/views/network.hpp"

namespace corveladm::commands {
namespace {

constexpr Resource<admin::RouteTable> ROUTE_TABLES{
    .kind = resolve::route_table,
    .argument = "<ROUTE_TABLE>",
    .path = "/v1/route-tables",
    .view = &views::ROUTE_TABLE,
    .in_scope = resolve::route_tables_in,
    .parent = BY_VPC,
    .guard = "route_table_list",
    .in_parent =
        [](const Client& client, Uuid vpc, const Paging& paging) {
          // Reached when --vpc is given, with the id that `BY_VPC` resolved. Without it,
          // `.in_scope` supplies the listing.
          return client.route_table_list().vpc(vpc).limit(PAGE_SIZE).all_items(paging);
        },
    .remove = [](const Client& client,
                 Uuid id) { return client.route_table_delete().route_table_id(id).send(); },
};

// `create_in_vpc` is a template that reads `args.vpc` and `args.scope`, so those two fields must
// keep their names; `table` is passed apart and may be called anything.
struct Create {
  Ref vpc;
  admin::NewRouteTable table;
  ProjectScopeArgs scope;

  void declare(Args& a) {
    a.add(vpc, "--vpc <VPC>");
    a.add(table.name, "--name <NAME>");
    a.add(table.description, "--description <DESCRIPTION>").defaults_to("");
    a.flatten(scope);
  }
};

Result<> route_table_create_v1(Context& ctx, const Create& args) {
  // The member pointer picks the client's create operation, and `ROUTE_TABLES` supplies the record
  // type for the output check and the path for error messages.
  return create_in_vpc(ctx, ROUTE_TABLES, args, &Client::route_table_create, args.table);
}

constexpr Command COMMANDS[] = {
    command<list_all<ROUTE_TABLES>>("list",
                                    "List route tables. Provide one of --vpc, --project, --tenant")
        .alias("ls"),
    command<show_one<ROUTE_TABLES>>("show", "Read a single route table by UUID"),
    command<route_table_create_v1>(
        "create",
        "Create a non-main route table inside a VPC. POSTs to `/v1/route-tables?vpc=<uuid>`"),
    command<delete_one<ROUTE_TABLES>>("delete",
                                      "Delete a route table. The VPC's main route table cannot be "
                                      "deleted; server returns 409 Conflict")
        .alias("rm"),
};

}  // namespace

constinit const Command ROUTE_TABLE = group("route-table", "Manage route tables", COMMANDS);

}  // namespace corveladm::commands
