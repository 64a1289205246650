/*
 * Turns the flags of `instance create` into one create request, sends it and prints the instance
 * that comes back. Work that needs no server comes first: the output fields are checked, the disk
 * specs merged and the user data read, so a mistake there ends the command before a client exists.
 * Then the names and uuid prefixes are resolved to ids within the chosen project, and the finished
 * body goes to one of two endpoints, depending on whether a CN was named.
 */
#include "corvel-admin-client/compute.hpp"
#include "corvel-admin-client/types/images.hpp"
#include "corvel-base/text_input.hpp"
#include "corvel-cli-core/disk_spec.hpp"
#include "corveladm/commands/compute/instance.hpp"
#include "corveladm/resolve/fleet.hpp"
#include "corveladm/resolve/network.hpp"

namespace corveladm::commands {
namespace {

// The parsed flags. Those that need no lookup land straight in `instance`, which `draft` copies as
// the start of the request body; the rest wait beside it as `Ref`s, disk specs or a path until
// `draft` and `fill_in_ids` turn them into body fields.
struct Create {
  admin::NewInstance instance;
  Ref image;
  Ref primary_subnet;
  std::vector<Ref> ssh_keys;
  std::optional<Ref> package;
  std::vector<DiskSpec> disks;
  std::vector<DiskSpec> data_disks;
  std::optional<std::string> user_data;
  std::optional<Ref> cn;
  ProjectScopeArgs scope;

  void declare(Args& a) {
    a.add(instance.name, "--name <NAME>");
    a.add(instance.description, "--description <DESCRIPTION>").defaults_to("");
    a.add(image, "--image-id <IMAGE>", "Image name, name@version, uuid, or uuid prefix");
    a.add(primary_subnet, "--primary-subnet-id <SUBNET>");
    a.add(ssh_keys, "--ssh-key-id <KEY>", "Repeatable: SSH keys to inject at first boot");
    a.add(package, "--package <PACKAGE>",
          "Provision from a package UUID instead of an explicit shape. Mutually exclusive with "
          "--cpu / --memory-bytes");
    // Left out, this and --memory-bytes put 0 in the body, the form that a create with --package
    // sends.
    a.add(instance.cpu, "--cpu <CPU>", "Number of vCPUs. Required unless --package is given")
        .defaults_to(0);
    a.add(instance.memory_bytes, "--memory-bytes <MEMORY_BYTES>",
          "Memory in bytes. Required unless --package is given")
        .defaults_to(0);
    a.add(instance.disk_bytes, "--disk-bytes <DISK_BYTES>",
          "Boot-disk size in bytes. Omit for the image or brand default (at least 20 GiB for "
          "bhyve). Honoured down to the image's content size; the server rejects more than 16 TiB");
    a.add(disks, "--disk <SPEC>",
          "A disk: `boot,type=replicated[,replicas=N][,tier=T]` puts the boot disk on replicated "
          "storage, `size=100G,type=replicated[,replicas=N][,tier=T]` adds a data disk. The "
          "package's default disks apply unless a given disk names its own. Repeatable",
          parse_disk);
    a.add(data_disks, "--data-disk <SIZE[,replicas=N][,tier=T]>",
          "A replicated data disk: `100G[,replicas=N][,tier=T]`. The same as `--disk "
          "size=SIZE,type=replicated,...`. Repeatable",
          parse_data_disk);
    a.add(user_data, "--user-data <USER_DATA>",
          "Cloud-init user data from this file, or from standard input for `-`. The server caps "
          "the JSON-encoded value at 64 KiB, so a plain-text file must be slightly smaller "
          "(quoting and escaping count)");
    a.add(cn, "--cn <CN>",
          "Run the instance on this CN (hostname, uuid, or uuid prefix). Placement still checks "
          "the node and tries no other, so the create fails if it cannot take the instance");
    a.flatten(scope);
  }
};

// Only the exact path `-` means standard input; a file of that name can still be given as `./-`.
Result<std::string> read_user_data(const std::string& path) {
  if (path == "-") return read_stdin_text().context("read user-data from stdin");
  return read_text(path).context("read user-data file {}", path);
}

/// The part of the request that needs no server.
Result<admin::NewInstance> draft(const Create& args) {
  // A copy, since the parsed arguments are const and `fill_in_ids` reads them again later.
  auto body = args.instance;
  // Both flags end up in one list, so the body does not show which of them a disk came from.
  for (const auto& disk : TRY(merge(args.disks, args.data_disks)))
    body.disks.push_back(TRY(disk.to_client<admin::NewDisk>()));
  if (args.user_data) body.user_data = TRY(read_user_data(*args.user_data));
  return body;
}

// Completes the body that `draft` began. The first name that cannot be resolved ends the command,
// and as nothing has been sent yet, no instance is left behind.
Result<> fill_in_ids(admin::NewInstance& body, const Client& client, const Create& args,
                     ProjectIds owner) {
  body.primary_subnet_id = TRY(resolve::subnet.id(client, args.primary_subnet, owner));
  for (const auto& key : args.ssh_keys)
    body.ssh_key_ids.push_back(TRY(resolve::ssh_key.id(client, key, owner)));

  if (args.package) {
    // Packages are looked up within a silo, which the project's ids do not carry, so the tenant is
    // read first to learn it. Without --package that extra read is skipped.
    auto silo = TRY(resolve::tenant(client, owner.tenant)).silo_id;
    body.package_id = TRY(resolve::package_id(client, *args.package, {silo}));
  }
  body.image_id = TRY(resolve::image.id(client, args.image));
  return {};
}

// The order matters: all checks and lookups come before `send`, because after it the instance may
// exist and an error would no longer mean that nothing was made.
Result<> instance_create_v1(Context& ctx, const Create& args) {
  TRY(check_instance_fields(ctx.output));
  auto body = TRY(draft(args));

  auto client = TRY(ctx.client());
  auto owner = TRY(args.scope.required(client));
  TRY(fill_in_ids(body, client, args, owner));
  auto cn = TRY(resolve::cn.id_if(client, args.cn));

  // Generic because the two endpoints have request builders of different types. Both get the same
  // tenant, project and body, so a new request setting belongs here to reach both.
  const auto send = [&](auto request) {
    return request.tenant(owner.tenant).project(owner.project).body(body).send();
  };
  auto created = cn ? send(client.system_instance_create().cn(*cn))
                          .context("/v1/system/instances create on {}", *cn)
                    : send(client.instance_create()).context("/v1/instances create");
  return show_changed_instance(ctx, TRY(std::move(created)));
}

}  // namespace

// The `extern` declaration in instance.hpp gives this const object external linkage; without it
// the name would be local to its source file.
constinit const Command INSTANCE_CREATE =
    command<instance_create_v1>("create", "Create a new instance under a project");

}  // namespace corveladm::commands
