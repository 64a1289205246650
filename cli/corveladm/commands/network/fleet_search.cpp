/*
 * Answers two lookups that reach beyond a single project. The NIC search turns optional subnet and
 * instance names into ids within a scope, then filters the system NIC listing by those ids and by
 * address. The lease lookup needs no scope and makes one request by MAC.
 */
#include "corvel-admin-client/vpc.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/network/commands.hpp"
#include "corveladm/resolve/compute.hpp"
#include "corveladm/resolve/network.hpp"
#include "corveladm/resolve/scope_args.hpp"
#include "corveladm/views/compute.hpp"

namespace corveladm::commands {
namespace {

struct Nics {
  std::optional<IpAddr> ip;
  std::optional<Ref> subnet;
  std::optional<Ref> instance;
  ProjectScopeArgs scope;

  void declare(Args& a) {
    a.add(ip, "--ip <IP>");
    a.add(subnet, "--subnet <SUBNET>");
    a.add(instance, "--instance <INSTANCE>");
    a.flatten(scope);
  }
};

/// The scope says only where the names are looked for. The search itself spans the fleet.
Result<> system_nics_v1(Context& ctx, const Nics& args) {
  // Comes first so that an output choice the view cannot serve fails before a request is made.
  TRY(views::NIC.check(ctx.output));
  auto client = TRY(ctx.client());
  auto scope = TRY(args.scope.resolved(client));
  // Both flags are optional, and one left out passes on as an empty filter. One that is given must
  // resolve, or the command ends here instead of searching more widely than asked.
  auto subnet = TRY(resolve::subnet.id_if(client, args.subnet, scope));
  auto instance =
      TRY(resolve::instance.id_if(client, args.instance, {scope.tenant, scope.project}));

  auto listing = client.system_nic_list().ip(args.ip).subnet(subnet).instance(instance);
  auto paging = guarded("system_nics_v1", "/v1/system/networking/nics list");
  // The listing is read through to its last page before it is rendered, so a failure on a later
  // page prints no partial table.
  return render_list(views::NIC, TRY(listing.limit(PAGE_SIZE).all_items(paging)), ctx.output);
}

struct Lease {
  std::string mac;

  void declare(Args& a) { a.add(mac, "<MAC>"); }
};

Result<> dhcp_lease_show_v1(Context& ctx, const Lease& args) {
  auto request = TRY(ctx.client()).vpc_dhcp_lease_lookup().mac(args.mac);
  return show(ctx.output, TRY(request.send().context("/v1/vpc-dhcp-leases/{mac} get")));
}

}  // namespace

constinit const Command SYSTEM_NICS =
    command<system_nics_v1>("nics", R"(Fleet-wide NIC search ("who owns 10.x.x.x?"))");

constinit const Command DHCP_LEASE_SHOW = command<dhcp_lease_show_v1>(
    "dhcp-lease-show",
    "Find a DHCP lease by MAC across every VPC. Backed by the `dhcp_lease/by_mac/<mac>` index");

}  // namespace corveladm::commands
