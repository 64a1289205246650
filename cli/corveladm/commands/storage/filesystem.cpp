// Tenant filesystems, seen and deleted across tenants. A filesystem has no name that is unique
// beyond its project, so the operator names it by its id or a prefix of it.
#include "corvel-admin-client/storage-deployments.hpp"
#include "corvel-base/unicode.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/storage/commands.hpp"
#include "corveladm/commands/storage/tenant_scope.hpp"
#include "corveladm/views/file_storage.hpp"

namespace corveladm::commands {
namespace {

using admin::Filesystem;
using admin::FilesystemState;

constexpr auto LIST_CONTEXT = "list filesystems";

Result<> filesystem_list(Context& ctx, const TenantScope& args) {
  // An output choice that the view rejects ends the command before a client is made or a request
  // is sent.
  TRY(views::FILESYSTEM.check(ctx.output));
  auto client = TRY(ctx.client());
  auto filesystems = TRY(client.storage_filesystem_list()
                             .project(args.project)
                             .tenant(args.tenant)
                             .send()
                             .context(LIST_CONTEXT));
  return render_list(views::FILESYSTEM, filesystems, ctx.output);
}

// Both flags start as false: a bare command is refused, and one with only `--yes` waits for the
// end of the delete.
struct Delete {
  std::string filesystem;
  bool yes = false;
  bool no_wait = false;

  void declare(Args& a) {
    a.add(filesystem, "<FILESYSTEM>", "Filesystem id or id prefix");
    a.add(yes, "--yes", "Confirm the delete");
    a.add(no_wait, "--no-wait", "Return once the delete is accepted");
  }
};

// Lists again, narrowed to the target's tenant, and compares whole ids. An empty optional means
// the filesystem is gone; a failed listing is an error, so the two cannot be confused by the wait.
Result<std::optional<Filesystem>> find_by_id(const Client& client, const Filesystem& target) {
  auto filesystems =
      TRY(client.storage_filesystem_list().tenant(target.tenant_id).send().context(LIST_CONTEXT));
  const auto found = std::ranges::find(filesystems, target.id, &Filesystem::id);
  if (found == filesystems.end()) return std::nullopt;
  return std::move(*found);
}

// The delete is the server's, and it goes on whatever happens here; the wait only reports it.
Result<> filesystem_delete(Context& ctx, const Delete& args) {
  // Checked first, so a missing confirmation costs no request.
  if (!args.yes) return fail("deleting a filesystem deletes its data; pass --yes");
  auto client = TRY(ctx.client());
  // No tenant or project filter, because the operator gives only an id prefix; the match supplies
  // the tenant for later polls.
  const auto filesystems = TRY(client.storage_filesystem_list().send().context(LIST_CONTEXT));
  const auto target = TRY(by_id_prefix(filesystems, args.filesystem, "filesystem"));

  TRY(client.storage_filesystem_delete().id(target.id).send().context("delete the filesystem"));
  println("deleting filesystem {} ({})", target.name, target.id);
  if (args.no_wait) return {};

  // The loop has no time limit of its own. It ends when the filesystem has left the listing, when
  // its state is `Failed`, or when a listing fails. The sleep comes first, so even a quick delete
  // is reported after three seconds at the earliest.
  while (true) {
    ctx.clock.sleep(seconds(3));
    const auto now = TRY(find_by_id(client, target));
    if (!now) break;
    if (now->state == FilesystemState::Failed)
      return fail("filesystem {} did not delete: {}", now->name,
                  now->state_reason.value_or("no reason recorded"));
  }
  // The name comes from the first listing, since the last poll found no filesystem to take it
  // from.
  println("deleted filesystem {}", target.name);
  return {};
}

constexpr Command COMMANDS[] = {
    command<filesystem_list>("list", "List filesystems, across every tenant or narrowed to one")
        .alias("ls"),
    command<filesystem_delete>("delete",
                               "Delete any tenant's filesystem: every instance is detached first, "
                               "then its data is deleted and its quota and billing stop"),
};

}  // namespace

// `constinit` has the group built at compile time, so its use does not depend on the order in
// which source files initialise their globals.
constinit const Command STORAGE_FILESYSTEM =
    group("filesystem", "Tenant filesystems across tenants", COMMANDS);

}  // namespace corveladm::commands
