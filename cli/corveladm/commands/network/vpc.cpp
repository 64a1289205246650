#include "corvel-admin-client/vpc.hpp"

#include "corveladm/commands/network/commands.hpp"
#include "corveladm/commands/resource.hpp"
#include "corveladm/resolve/network.hpp"
#include "corveladm/views/network.hpp"

namespace corveladm::commands {
namespace {

constexpr Resource<admin::Vpc> VPCS{
    .kind = resolve::vpc,
    .argument = "<VPC>",
    .path = "/v1/vpcs",
    .view = &views::VPC,
    .in_scope = resolve::vpcs_in,
    .remove = [](const Client& client, Uuid id) { return client.vpc_delete().vpc(id).send(); },
};

struct Create {
  admin::NewVpc vpc;
  ProjectScopeArgs scope;

  void declare(Args& a) {
    a.add(vpc.name, "--name <NAME>");
    a.add(vpc.description, "--description <DESCRIPTION>").defaults_to("");
    a.add(vpc.ipv4_block, "--ipv4-block <IPV4_BLOCK>",
          "IPv4 CIDR block (one of ipv4-block / ipv6-block required)");
    a.add(vpc.ipv6_block, "--ipv6-block <IPV6_BLOCK>", "IPv6 CIDR block");
    a.flatten(scope);
  }
};

Result<> vpc_create_v1(Context& ctx, const Create& args) {
  TRY(check_fields<admin::Vpc>(ctx.output));
  auto client = TRY(ctx.client());
  auto [tenant, project] = TRY(args.scope.required(client));

  auto request = client.vpc_create().tenant(tenant).project(project).body(args.vpc);
  return show_result(ctx.output, TRY(request.send().context("/v1/vpcs create")));
}

constexpr Command COMMANDS[] = {
    command<list_all<VPCS>>("list", "List VPCs in a project").alias("ls"),
    command<show_one<VPCS>>("show", "Read a single VPC by UUID"),
    command<vpc_create_v1>("create", "Create a new VPC under a project"),
    command<delete_one<VPCS>>(
        "delete",
        "Delete a VPC. The server enforces the dependency gate (subnets, firewall rules, NAT "
        "gateways, route tables must be empty); 409 Conflict if anything still references it")
        .alias("rm"),
};

}  // namespace

constinit const Command VPC = group("vpc", "Manage VPCs", COMMANDS);

}  // namespace corveladm::commands
