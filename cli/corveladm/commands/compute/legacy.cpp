/*
 * Lists and shows zones that corveld does not manage. Both commands read through one listing
 * helper: the list command gives it an optional CN, and the show command uses it as the source of
 * candidates when a reference has to be turned into a uuid.
 */
#include "corvel-admin-client/compute.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/compute/commands.hpp"
#include "corveladm/commands/nodes/commands.hpp"
#include "corveladm/resolve/fleet.hpp"
#include "corveladm/views/compute.hpp"

namespace corveladm::commands {
namespace {

// An empty `cn` goes into the request as it is, so the default argument lists without a host
// filter.
Result<std::vector<admin::LegacyVm>> legacy_vms(const Client& client, std::optional<Uuid> cn = {}) {
  return client.legacy_vm_list().host_cn(cn).send().context("list legacy vms");
}

struct Vms {
  std::optional<Ref> host_cn;

  void declare(Args& a) {
    a.add(host_cn, "--host-cn <CN>", "Restrict to legacy zones hosted on the given CN");
  }
};

Result<> legacy_vm_list(Context& ctx, const Vms& args) {
  // Checked first, so that an output choice the view refuses fails before a client is made.
  TRY(views::LEGACY_VM.check(ctx.output));
  auto client = TRY(ctx.client());
  auto cn = TRY(resolve::cn.id_if(client, args.host_cn));
  return render_list(views::LEGACY_VM, TRY(legacy_vms(client, cn)), ctx.output);
}

struct Show {
  Ref vm;

  void declare(Args& a) { a.add(vm, "<VM>", "Vesprix zone uuid"); }
};

Result<Uuid> legacy_vm_id(const Client& client, const Ref& ref) {
  // The listing is handed over as a callable, so the resolver decides whether it has to be read.
  return resolve::id_or_pick(ref, "legacy VM", [&] { return legacy_vms(client); });
}

Result<> legacy_vm_show(Context& ctx, const Show& args) {
  auto client = TRY(ctx.client());
  auto request = client.legacy_vm_view().vesprix_uuid(TRY(legacy_vm_id(client, args.vm)));
  return show(ctx.output, TRY(request.send().context("get legacy vm")));
}

constexpr Command COMMANDS[] = {
    mount(LEGACY_CNS),
    command<legacy_vm_list>("vms",
                            "List legacy zones across the fleet, optionally filtered by host CN"),
    command<legacy_vm_show>("show", "Show one legacy zone's full record (including NIC inventory)"),
};

}  // namespace

constinit const Command LEGACY =
    group("legacy", "Inspect zones on registered CNs that corveld does not manage", COMMANDS)
        .details(
            "Inspect legacy (non-corveld-managed) zones discovered by the classifier on "
            "registered CNs. Fleet-admin only.");

}  // namespace corveladm::commands
