/*
 * Lists, shows, watches, aborts and recovers instance migrations. Commands on one migration first
 * resolve the reference to an id, then read the record or the handoff state, and only then act.
 * Reading and following a record is shared with `migration_watch.hpp`, while the DorvaBlock
 * handoff is read here. It adds detail to the show command and guards the recover command, and
 * both go on when it has no state.
 */
#include "corvel-admin-client/compute.hpp"
#include "corvel-admin-client/storage-deployments.hpp"
#include "corvel-base/text.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/compute/commands.hpp"
#include "corveladm/commands/compute/migration_watch.hpp"
#include "corveladm/resolve/compute.hpp"
#include "corveladm/views/compute.hpp"

namespace corveladm::commands {
namespace {

using Handoff = admin::MigrationHandoffState;

struct MigrationArg {
  Ref ref;

  void declare(Args& a) { a.add(ref, "<MIGRATION>"); }
};

Result<> migration_list(Context& ctx) {
  TRY(views::MIGRATION.check(ctx.output));
  // The limit is the size of one page, not of the result: `all_items` below goes on through the
  // pages.
  auto listing = TRY(ctx.client()).migration_list().limit(PAGE_SIZE);
  auto migrations = TRY(listing.all_items(guarded("migration_list", "list migrations")));
  return render_list(views::MIGRATION, migrations, ctx.output);
}

/// The DorvaBlock side of a migration. It has no state if there is none, or it cannot be read.
admin::MigrationDorvablockView handoff(const Client& client, Uuid id) {
  auto view = client.migration_dorvablock_view().migration_id(id).send();
  // A failed read becomes an empty view and not an error. The show command can then still print
  // the migration, and the recover command leaves the decision to the server.
  return view.value_or(admin::MigrationDorvablockView{});
}

std::string volume_line(const admin::MigrationVolumeView& volume) {
  auto line = fmt::format("  volume {}  home {}  zone {}", volume.volume,
                          text_or(volume.home, "none"), text_or(volume.zone, "none"));
  // A volume without a fence ends after its zone. With one, the line goes on like `fence 7: 2
  // acked, 0 lost, 3 needed`, where 7 is the floor.
  if (const auto& fence = volume.fence) {
    line += fmt::format("  fence {}: {} acked, {} lost, {} needed", fence->floor, fence->acked,
                        fence->lost, fence->need);
  }
  return line;
}

void print_handoff(const admin::MigrationDorvablockView& view) {
  // With no state there is nothing to print, and the dereference below relies on this return.
  if (!view.state) return;

  println("DorvaBlock handoff: {}", *view.state);
  for (const auto& volume : view.volumes) println("{}", volume_line(volume));

  if (view.state == Handoff::Committing) {
    println(
        "  The go was given; the source may be paused or may run again. If this does not move, "
        "check tovrin on both nodes, then run `corveladm migration recover`.");
  } else if (view.state == Handoff::Target) {
    println(
        "  The target owns the guest; the source never resumes. If the guest does not run on the "
        "target, power that node off and restart the instance from its volumes.");
  }
}

Result<> migration_show(Context& ctx, const MigrationArg& args) {
  auto client = TRY(ctx.client());
  auto id = TRY(resolve::migration_id(client, args.ref));
  auto migration = TRY(read_migration(client, id));

  TRY(show(ctx.output, migration, views::migration_show(migration)));
  // The handoff is read and printed only for a table: extra lines after any other format would
  // break it for its reader, and the second request would be wasted.
  if (TRY(ctx.output.is_table())) print_handoff(handoff(client, id));
  return {};
}

Result<> migration_watch(Context& ctx, const MigrationArg& args) {
  auto client = TRY(ctx.client());
  auto id = TRY(resolve::migration_id(client, args.ref));

  auto migration = TRY(watch_until_terminal(client, id, ctx.clock));
  println("migration {} {}", migration.id, migration.state);
  // The command's exit follows the migration's outcome, so a watch that itself worked still fails
  // if the migration did not succeed.
  return migration_exit(migration);
}

Result<> migration_abort(Context& ctx, const MigrationArg& args) {
  // An unusable output format has to fail here, before the abort is sent; afterwards the user
  // would see an error for a request that went through.
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());
  // The record is needed for more than the check below: the abort is addressed to the instance,
  // whose id is found only in the record.
  auto migration = TRY(read_migration(client, TRY(resolve::migration_id(client, args.ref))));
  // This spares a pointless request but is no lock. The migration can still end between this read
  // and the abort, and then the server's answer counts.
  if (is_terminal(migration)) {
    return fail("migration {} is already terminal ({}); nothing to abort", migration.id,
                migration.state);
  }

  auto reply = TRY(client.instance_migrate()
                       .instance_id(migration.instance_id)
                       .body({.action = admin::MigrationAction::Abort})
                       .send()
                       .context("/v1/instances/{id}/migrate abort"));
  if (TRY(emit(ctx.output, reply))) return {};

  println("abort requested for migration {} (the saga unwinds at its next abort poll)",
          reply.migration_id);
  return {};
}

struct Recover {
  MigrationArg migration;
  bool to_target = false;
  bool to_source = false;

  void declare(Args& a) {
    a.flatten(migration);
    // The two rules together demand exactly one of the flags: neither is refused by the first,
    // both by the second. There is no default side, because the choice decides where the guest
    // runs.
    a.add(to_target, "--to-target").required_unless(to_source).conflicts_with(to_source);
    a.add(to_source, "--to-source");
  }
};

/// What the handoff does not rule out is left to the control plane.
bool is_ruled_out(Handoff state, bool to_target) {
  const bool after_the_go = state == Handoff::Committing || state == Handoff::Target;
  // An unknown state blocks both directions. Before the go only `--to-target` is blocked; from
  // `Committing` on, this check blocks neither.
  return state == Handoff::Unknown || (to_target && !after_the_go);
}

// Comparing an empty optional with a state gives false, so a missing state falls through to the
// last text of its direction.
std::string_view what_follows(std::optional<Handoff> state, bool to_target) {
  if (to_target) {
    if (state == Handoff::Target) return "the target owns the guest; the migration finishes";
    return "the handoff goes on to the target once the source tovrin shows its commit; it waits "
           "for every member fence";
  }
  if (state == Handoff::Committing)
    return "the source resumes the guest once its tovrin answers; the target is removed";
  return "stopped before the go; the guest stays on the source";
}

Result<> migration_recover(Context& ctx, const Recover& args) {
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());
  auto id = TRY(resolve::migration_id(client, args.migration.ref));

  // Read once, before the request, and used for both the check and the closing message. The
  // message therefore describes the state the decision was made in, not the one that follows from
  // it.
  auto state = handoff(client, id).state;
  // A missing state passes, so that a record left behind by a migration that no longer runs can
  // still be cleared.
  if (state && is_ruled_out(*state, args.to_target))
    return fail("the handoff is {}; --to-target applies only after the go", *state);

  auto to = args.to_target ? admin::MigrationRecoverTo::Target : admin::MigrationRecoverTo::Source;
  auto request = client.migration_recover_create().migration_id(id).body({.to = to});
  auto reply = TRY(request.send().context("/v1/system/migrations/{id}/recover"));
  if (TRY(emit(ctx.output, reply))) return {};

  println("migration {}: {}", reply.migration_id, what_follows(state, args.to_target));
  return {};
}

constexpr Command COMMANDS[] = {
    command<migration_list>("list", "List migrations fleet-wide, ordered by migration id")
        .alias("ls"),
    command<migration_show>("show", "Fetch one migration by id"),
    command<migration_watch>(
        "watch",
        "Follow a migration's progress events until it is terminal. Exits zero on successful; "
        "nonzero on failed / aborted / rolled back"),
    command<migration_abort>(
        "abort",
        "Request an abort of an in-flight migration. The saga unwinds at its next abort poll; "
        "refused (409) once the cutover has committed or the record is terminal"),
    command<migration_recover>(
        "recover",
        "Decide a DorvaBlock live migration stuck after its go. `--to-target` lets the handoff go "
        "on, but only once tovrin on the source shows the migration committed; it still waits for "
        "every member fence. `--to-source` resumes the guest on the source; choose it only when "
        "the target never started the guest. Before the go, `--to-source` stops the migration and "
        "the guest stays on the source; with no migration running, it clears the record left "
        "behind"),
};

}  // namespace

constinit const Command MIGRATION =
    group("migration", "Inspect and control instance migrations (operator-only)", COMMANDS)
        .alias("mig");

}  // namespace corveladm::commands
