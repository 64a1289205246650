/*
 * Manages the subnets of VPCs. The list, show and delete commands are generic and take their
 * requests from `SUBNETS`; creation fills a new record from the flags and sends it through
 * `create_in_vpc`. A subnet is created in the VPC that --vpc names within the scope.
 */
#include "corvel-admin-client/vpc.hpp"
#include "corveladm/commands/network/commands.hpp"
#include "corveladm/commands/network/in_vpc.hpp"
#include "corveladm/views/network.hpp"

namespace corveladm::commands {
namespace {

constexpr Resource<admin::Subnet> SUBNETS{
    .kind = resolve::subnet,
    .argument = "<SUBNET>",
    .path = "/v1/subnets",
    .view = &views::SUBNET,
    .in_scope = resolve::subnets_in,
    .parent = BY_VPC,
    .guard = "subnet_list",
    .in_parent =
        [](const Client& client, Uuid vpc, const Paging& paging) {
          // Gathers the pages of a single VPC; the scope plays no part once the VPC has been
          // resolved to an id.
          return client.subnet_list().vpc(vpc).limit(PAGE_SIZE).all_items(paging);
        },
    .remove = [](const Client& client, Uuid id) -> Result<> {
      // Failure is passed on and a successful reply is discarded, as the declared `Result<>` has
      // no room for a value.
      TRY(client.subnet_delete().subnet_id(id).send());
      return {};
    },
};

struct Create {
  Ref vpc;
  // The flags write directly into the request body, so a new field needs only a line in `declare`
  // to reach the server.
  admin::NewSubnet subnet;
  ProjectScopeArgs scope;

  void declare(Args& a) {
    a.add(vpc, "--vpc <VPC>");
    a.add(subnet.name, "--name <NAME>");
    a.add(subnet.description, "--description <DESCRIPTION>").defaults_to("");
    a.add(subnet.ipv4_block, "--ipv4-block <IPV4_BLOCK>",
          "IPv4 CIDR block (one of ipv4-block / ipv6-block required)");
    a.add(subnet.ipv6_block, "--ipv6-block <IPV6_BLOCK>");
    a.flatten(scope);
  }
};

Result<> subnet_create_v1(Context& ctx, const Create& args) {
  // `args.subnet` goes out as it was parsed, with no defaults filled in at this point.
  return create_in_vpc(ctx, SUBNETS, args, &Client::subnet_create, args.subnet);
}

constexpr Command COMMANDS[] = {
    command<list_all<SUBNETS>>("list", "List subnets in a VPC").alias("ls"),
    command<show_one<SUBNETS>>("show", "Read a single subnet by UUID"),
    command<subnet_create_v1>("create", "Create a subnet inside a VPC"),
    command<delete_one<SUBNETS>>("delete",
                                 "Delete a subnet. The server enforces the dependency gate (no "
                                 "NICs allocated from this subnet); 409 Conflict otherwise")
        .alias("rm"),
};

}  // namespace

constinit const Command SUBNET = group("subnet", "Manage subnets", COMMANDS);

}  // namespace corveladm::commands
