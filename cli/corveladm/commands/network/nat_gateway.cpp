/*
 * Manages the NAT gateways of VPCs. `NAT_GATEWAYS` tells the generic commands how to list, show
 * and delete them. Creation settles which address source to ask for, then passes the record to
 * `create_in_vpc`, which resolves the VPC and sends it.
 */
#include "corvel-admin-client/vpc.hpp"
#include "corveladm/commands/network/address_family.hpp"
#include "corveladm/commands/network/commands.hpp"
#include "corveladm/commands/network/in_vpc.hpp"
#include "corveladm/views/network.hpp"

namespace corveladm::commands {
namespace {

constexpr Resource<admin::NatGateway> NAT_GATEWAYS{
    .kind = resolve::nat_gateway,
    .argument = "<NAT_GATEWAY>",
    .path = "/v1/nat-gateways",
    .view = &views::NAT_GATEWAY,
    .in_scope = resolve::nat_gateways_in,
    .parent = BY_VPC,
    .guard = "nat_gateway_list",
    .in_parent =
        [](const Client& client, Uuid vpc, const Paging& paging) {
          // Follows the listing page by page, PAGE_SIZE records at a time, under the `paging` it
          // is handed; `.guard` gives the name that goes with this listing.
          return client.nat_gateway_list().vpc(vpc).limit(PAGE_SIZE).all_items(paging);
        },
    .remove = [](const Client& client, Uuid id) -> Result<> {
      // The reply is dropped, keeping only success or failure, so that the lambda returns the
      // plain `Result<>` it declares.
      TRY(client.nat_gateway_delete().nat_gateway_id(id).send());
      return {};
    },
};

struct Create {
  Ref vpc;
  admin::NewNatGateway gateway;
  ProjectScopeArgs scope;

  void declare(Args& a) {
    a.add(vpc, "--vpc <VPC>");
    a.add(gateway.name, "--name <NAME>");
    a.add(gateway.description, "--description <DESCRIPTION>").defaults_to("");
    a.add(gateway.family, "--family <FAMILY>",
          "Default-pool address family: v4/ipv4 or v6/ipv6 (IPv4 when omitted). NAT supports IPv4 "
          "only",
          parse_address_family)
        .conflicts_with(gateway.external_network_id, gateway.pool_id);
    a.add(gateway.external_network_id, "--external-network <UUID>",
          "External subnet UUID to allocate from instead of the configured default pool")
        .conflicts_with(gateway.pool_id);
    a.add(gateway.pool_id, "--pool <UUID>",
          "Network pool UUID to allocate from instead of the configured default pool");
    a.flatten(scope);
  }
};

Result<> nat_gateway_create_v1(Context& ctx, const Create& args) {
  auto gateway = args.gateway;
  // The default is applied here and not when the flags are read, since it depends on all three.
  // With no flags the request asks for IPv4; with --pool alone it carries the pool and no family.
  if (!gateway.family && !gateway.external_network_id && !gateway.pool_id) {
    gateway.family = admin::AddressFamily::V4;
  }
  return create_in_vpc(ctx, NAT_GATEWAYS, args, &Client::nat_gateway_create, gateway);
}

constexpr Command COMMANDS[] = {
    command<list_all<NAT_GATEWAYS>>("list",
                                    "List NAT gateways. Provide one of --vpc, --project, --tenant")
        .alias("ls"),
    command<show_one<NAT_GATEWAYS>>("show", "Read a single NAT gateway by UUID"),
    command<nat_gateway_create_v1>("create", "Create a NAT gateway on a VPC"),
    command<delete_one<NAT_GATEWAYS>>("delete",
                                      "Delete a NAT gateway. Server enforces that no route still "
                                      "targets it; 409 Conflict otherwise")
        .alias("rm"),
};

}  // namespace

constinit const Command NAT_GATEWAY = group("nat-gateway", "Manage NAT gateways", COMMANDS);

}  // namespace corveladm::commands
