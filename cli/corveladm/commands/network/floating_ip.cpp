/*
 * Manages floating IPs, from allocation in a project to attaching them to a NIC and releasing
 * them. Listing, showing and deleting run on the generic resource commands, driven by
 * `FLOATING_IPS`. Attach and detach first resolve what the user typed to ids, then read the
 * address record through `aimed_at`, since their routes need its owner, and only then send the
 * change.
 */
#include "corvel-admin-client/external-addressing.hpp"
#include "corveladm/commands/network/address_family.hpp"
#include "corveladm/commands/network/commands.hpp"
#include "corveladm/commands/resource.hpp"
#include "corveladm/resolve/network.hpp"
#include "corveladm/views/network.hpp"

namespace corveladm::commands {
namespace {

// No `.parent` is given, since a floating IP is listed by scope and not by something it lies in.
constexpr Resource<admin::FloatingIp> FLOATING_IPS{
    .kind = resolve::floating_ip,
    .argument = "<FLOATING_IP>",
    .path = "/v1/floating-ips",
    .view = &views::FLOATING_IP,
    .in_scope = resolve::floating_ips_in,
    .remove = [](const Client& client,
                 Uuid id) { return client.floating_ip_delete().floating_ip_id(id).send(); },
};

struct Create {
  admin::NewFloatingIp ip;
  ProjectScopeArgs scope;

  void declare(Args& a) {
    a.add(ip.name, "--name <NAME>");
    a.add(ip.description, "--description <DESCRIPTION>").defaults_to("");
    a.add(ip.family, "--family <FAMILY>",
          "Default-pool address family: v4/ipv4 or v6/ipv6 (IPv4 when omitted)",
          parse_address_family)
        .conflicts_with(ip.network_id, ip.pool_id);
    a.add(ip.network_id, "--network <UUID>",
          "External subnet UUID to allocate from instead of the configured default pool")
        .conflicts_with(ip.pool_id);
    a.add(ip.pool_id, "--pool <UUID>",
          "Network pool UUID to allocate from instead of the configured default pool");
    a.flatten(scope);
  }
};

Result<> floating_ip_create_v1(Context& ctx, const Create& args) {
  // Checked before the request goes out, so an output choice that cannot be met does not leave
  // behind an address that was allocated but never shown.
  TRY(check_fields<admin::FloatingIp>(ctx.output));
  auto client = TRY(ctx.client());
  // Uses `required` where attach and detach use `resolved`, because the create request must name
  // both a tenant and a project.
  auto [tenant, project] = TRY(args.scope.required(client));

  auto ip = args.ip;
  // IPv4 is filled in only when nothing else picks the source. With --pool alone the family stays
  // unset, so the request does not state a family the user never chose.
  if (!ip.family && !ip.network_id && !ip.pool_id) ip.family = admin::AddressFamily::V4;
  auto request = client.floating_ip_create().tenant(tenant).project(project).body(ip);
  return show_result(ctx.output, TRY(request.send().context("/v1/floating-ips create")));
}

/// Aims `request` at a floating IP. Its route names the tenant and project that own the address,
/// which need not be those of the scope.
template <class Request>
Result<Request> aimed_at(const Client& client, Uuid id, Request request) {
  // Costs one extra read, even when the user typed a full UUID, as an id alone does not tell the
  // owner. If the read fails, the attach or detach is not sent.
  auto ip = TRY(resolve::floating_ip.read(client, id).context("/v1/floating-ips/{id} lookup"));
  return request.tenant_id(ip.tenant_id).project_id(ip.project_id).floating_ip_id(id);
}

struct Attach {
  Ref ip;
  Ref nic;
  ProjectScopeArgs scope;

  void declare(Args& a) {
    a.add(ip, FLOATING_IPS.argument);
    a.add(nic, "--nic <NIC>", "NIC name, mac, uuid, or prefix");
    a.flatten(scope);
  }
};

Result<> floating_ip_attach_v1(Context& ctx, const Attach& args) {
  auto client = TRY(ctx.client());
  auto scope = TRY(args.scope.resolved(client));
  // The address and the NIC are looked up in the same scope. Both must resolve before `aimed_at`
  // reads the record, so an unknown NIC changes nothing.
  auto id = TRY(resolve::floating_ip.id(client, args.ip, scope));
  auto nic = TRY(resolve::nic.id(client, args.nic, scope));

  auto request = TRY(aimed_at(client, id, client.project_floating_ip_attach().body({nic})));
  auto ip = TRY(request.send().context("/v1/tenants/{t}/projects/{p}/floating-ips/{id}/attach"));
  // `nic` is the resolved id, not the name or prefix that was typed, so the user can see which NIC
  // a prefix matched.
  println("Floating IP {} attached to NIC {} (address {}).", ip.id, nic, ip.address);
  return {};
}

Result<> floating_ip_detach_v1(Context& ctx, const NameOne<FLOATING_IPS>& args) {
  auto client = TRY(ctx.client());
  auto id = TRY(resolve::floating_ip.id(client, args.ref, TRY(args.scope.resolved(client))));

  // No NIC is named: the request carries only the address and its owner.
  auto request = TRY(aimed_at(client, id, client.project_floating_ip_detach()));
  auto ip = TRY(request.send().context("/v1/tenants/{t}/projects/{p}/floating-ips/{id}/detach"));
  println("Floating IP {} detached (address {}).", ip.id, ip.address);
  return {};
}

constexpr Command COMMANDS[] = {
    command<list_all<FLOATING_IPS>>("list", "List floating IPs in a project").alias("ls"),
    command<show_one<FLOATING_IPS>>("show", "Read a single floating IP by UUID"),
    command<floating_ip_create_v1>("create", "Allocate a new floating IP into a project"),
    command<delete_one<FLOATING_IPS>>("delete",
                                      "Delete a floating IP. The IP must already be detached; "
                                      "server returns 409 Conflict if anything is still attached")
        .alias("rm"),
    command<floating_ip_attach_v1>("attach", "Attach a floating IP to a NIC"),
    command<floating_ip_detach_v1>("detach", "Detach a floating IP from its current NIC"),
};

}  // namespace

constinit const Command FLOATING_IP =
    group("floating-ip", "Manage floating IPs", COMMANDS).alias("ip");

}  // namespace corveladm::commands
