#include "corvel-admin-client/compute.hpp"
#include "corveladm/commands/compute/commands.hpp"
#include "corveladm/commands/resource.hpp"
#include "corveladm/resolve/compute.hpp"
#include "corveladm/views/compute.hpp"

namespace corveladm::commands {
namespace {

constexpr Resource<admin::DiskView> DISKS{
    .kind = resolve::disk,
    .argument = "<DISK>",
    .route = "/v1/disks/{id}",
};

struct List {
  std::optional<Ref> instance;
  ProjectScopeArgs scope;

  void declare(Args& a) {
    a.add(instance, "--instance <INSTANCE>",
          "Disks of this instance (name, uuid, or prefix); otherwise every disk in scope");
    a.flatten(scope);
  }
};

Result<std::vector<admin::DiskView>> listed_disks(const Client& client, const List& args) {
  auto scope = TRY(args.scope.resolved(client));
  if (!args.instance) return resolve::disk.candidates(client, scope);

  auto id = TRY(resolve::instance.id(client, *args.instance, {scope.tenant, scope.project}));
  return client.disk_list().instance(id).limit(PAGE_SIZE).all_items(
      guarded("disk_list_v1", "/v1/disks list"));
}

Result<> disk_list_v1(Context& ctx, const List& args) {
  TRY(views::DISK.check(ctx.output));
  return render_list(views::DISK, TRY(listed_disks(TRY(ctx.client()), args)), ctx.output);
}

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
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());
  auto id = TRY(resolve::disk.id(client, args.disk, TRY(args.scope.resolved(client))));

  auto request = client.disk_resize().disk_id(id).body(args.resize);
  auto resized = TRY(request.send().context("/v1/disks/{id}/resize"));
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
    command<disk_list_v1>("list", ProjectScopeArgs::ABOUT).alias("ls"),
    command<show_one<DISKS>>("show", ProjectScopeArgs::ABOUT),
    command<disk_resize_v1>(
        "resize",
        "Grow a disk's backing volume. Grow-only. For a running instance the guest sees the new "
        "capacity after a reboot (cloud-init then grows the filesystem)"),
};

}  // namespace

constinit const Command DISK = group("disk", "Manage instance disks", COMMANDS);

}  // namespace corveladm::commands
