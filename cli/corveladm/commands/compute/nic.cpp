/*
 * Lists NICs by address, subnet or instance, and shows a single one through the shared resource
 * command. References are resolved inside the project scope before any NIC is asked for. With no
 * filter, the listing falls back to the candidates that name resolution uses.
 */
#include "corvel-admin-client/vpc.hpp"
#include "corveladm/commands/compute/commands.hpp"
#include "corveladm/commands/resource.hpp"
#include "corveladm/resolve/compute.hpp"
#include "corveladm/resolve/network.hpp"
#include "corveladm/views/compute.hpp"

namespace corveladm::commands {
namespace {

// Passed as a template argument to `show_one`, so it has to remain a compile-time constant.
constexpr Resource<admin::Nic> NICS{
    .kind = resolve::nic,
    .argument = "<NIC>",
    .path = "/v1/nics",
};

struct List {
  std::optional<IpAddr> ip;
  std::optional<Ref> subnet;
  std::optional<Ref> instance;
  ProjectScopeArgs scope;

  void declare(Args& a) {
    a.add(ip, "--ip <IP>");
    a.add(subnet, "--subnet <SUBNET>", "NICs on this subnet (name, uuid, or prefix)");
    a.add(instance, "--instance <INSTANCE>", "NICs of this instance (name, uuid, or prefix)");
    a.flatten(scope);
  }
};

/// The server lists NICs only by a filter; without one, every subnet in scope is asked.
Result<std::vector<admin::Nic>> listed_nics(const Client& client, const List& args) {
  auto scope = TRY(args.scope.resolved(client));
  auto subnet = TRY(resolve::subnet.id_if(client, args.subnet, scope));
  // Only the tenant and project of the scope apply to an instance; the subnet above takes the
  // whole scope.
  auto instance =
      TRY(resolve::instance.id_if(client, args.instance, {scope.tenant, scope.project}));
  if (!args.ip && !subnet && !instance) return resolve::nic.candidates(client, scope);

  // Filters not given are passed on empty, and those given go together into one request.
  return client.nic_list()
      .ip(args.ip)
      .tenant(scope.tenant)
      .project(scope.project)
      .subnet(subnet)
      .instance(instance)
      .limit(PAGE_SIZE)
      .all_items(guarded("nic_list_v1", "/v1/nics list"));
}

Result<> nic_list_v1(Context& ctx, const List& args) {
  TRY(views::NIC.check(ctx.output));
  return render_list(views::NIC, TRY(listed_nics(TRY(ctx.client()), args)), ctx.output);
}

constexpr Command COMMANDS[] = {
    command<nic_list_v1>("list", "List NICs. Requires one of --ip, --subnet, or --instance")
        .alias("ls"),
    command<show_one<NICS>>("show", ProjectScopeArgs::ABOUT),
};

}  // namespace

constinit const Command NIC = group("nic", "Manage instance NICs", COMMANDS);

}  // namespace corveladm::commands
