/*
 * Offers the `disk` commands: list, show and resize. Listing and showing come from shared
 * templates driven by one constant description of the resource, which says how to find disks in a
 * project scope or under an instance. Resizing is written out here: it resolves the disk within
 * the scope, sends the new size and reports whether the guest must reboot.
 */
#include "corvel-admin-client/compute.hpp"
#include "corveladm/commands/compute/commands.hpp"
#include "corveladm/commands/resource.hpp"
#include "corveladm/resolve/compute.hpp"
#include "corveladm/views/compute.hpp"

namespace corveladm::commands {
namespace {

constexpr ParentFlag BY_INSTANCE{
    .form = "--instance <INSTANCE>",
    .help = "Disks of this instance (name, uuid, or prefix); otherwise every disk in scope",
    .id =
        [](const Client& client, const Ref& ref, const ProjectScope& scope) {
          return resolve::instance.id(client, ref, {scope.tenant, scope.project});
        },
};

// A template argument of list_all and show_one, so it must stay a constant expression and its
// lambdas without captures.
constexpr Resource<admin::DiskView> DISKS{
    .kind = resolve::disk,
    .argument = "<DISK>",
    .path = "/v1/disks",
    .view = &views::DISK,
    .in_scope = [](const Client& client,
                   const ProjectScope& scope) { return resolve::disk.candidates(client, scope); },
    .parent = BY_INSTANCE,
    .guard = "disk_list_v1",
    .in_parent =
        [](const Client& client, Uuid instance, const Paging& paging) {
          return client.disk_list().instance(instance).limit(PAGE_SIZE).all_items(paging);
        },
};

struct Resize {
  Ref disk;
  admin::DiskResizeRequest resize;
  ProjectScopeArgs scope;

  void declare(Args& a) {
    a.add(disk, DISKS.argument);
    a.add(resize.size_bytes, "--size-bytes <SIZE_BYTES>",
          "New total disk size in bytes. Must be larger than the current size");
    a.flatten(scope);
  }
};

Result<> disk_resize_v1(Context& ctx, const Resize& args) {
  // The value is not used: the call makes a bad output option fail before the disk is changed.
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());
  auto id = TRY(resolve::disk.id(client, args.disk, TRY(args.scope.resolved(client))));

  auto request = client.disk_resize().disk_id(id).body(args.resize);
  auto resized = TRY(request.send().context("/v1/disks/{id}/resize"));
  // True means that emit has written the reply itself, and the text below must not follow it.
  if (TRY(emit(ctx.output, resized))) return {};

  println("Disk {} resized to {} bytes", resized.disk.id, resized.disk.size_bytes);
  if (resized.reboot_required) {
    println(
        "  reboot required: the running guest sees the new capacity after a reboot (cloud-init "
        "then grows the partition + filesystem)");
  } else {
    println("  the larger disk is available on the next start");
  }
  return {};
}

constexpr Command COMMANDS[] = {
    command<list_all<DISKS>>("list", ProjectScopeArgs::ABOUT).alias("ls"),
    command<show_one<DISKS>>("show", ProjectScopeArgs::ABOUT),
    command<disk_resize_v1>(
        "resize",
        "Grow a disk's backing volume. Grow-only. For a running instance the guest sees the new "
        "capacity after a reboot (cloud-init then grows the filesystem)"),
};

}  // namespace

// Initialised at compile time, so other files can refer to it whatever order their own statics
// start in.
constinit const Command DISK = group("disk", "Manage instance disks", COMMANDS);

}  // namespace corveladm::commands
