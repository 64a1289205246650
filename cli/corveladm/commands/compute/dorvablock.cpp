// The fleet's DorvaBlock format, and the move of an instance's boot disk onto a DorvaBlock volume.
// Both are the control plane's work: the commands print what it accepted and what to follow.
#include "corvel-admin-client/storage-deployments.hpp"
#include "corveladm/commands/compute/commands.hpp"
#include "corveladm/commands/compute/disk_tier.hpp"
#include "corveladm/commands/compute/instance.hpp"

namespace corveladm::commands {
namespace {

struct Format {
  uint32_t version = 0;

  void declare(Args& a) { a.add(version, "<FORMAT>", "The format to raise to"); }
};

Result<> dorvablock_format(Context& ctx, const Format& args) {
  // Checked before the request, because raising the format is a change and a bad output option
  // should not surface after it.
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());
  const auto formats = TRY(client.dorvablock_format_update()
                               .body({.format = args.version})
                               .send()
                               .context("/v1/system/dorvablock/format"));
  if (TRY(emit(ctx.output, formats))) return {};
  println("active format {}, format floor {}", formats.active_format, formats.format_floor);
  return {};
}

constexpr Command COMMANDS[] = {
    command<dorvablock_format>(
        "format",
        "Raise the DorvaBlock format new volumes take. Raise it to 2 once every node runs an "
        "engine that reads format 2: 512-byte sector volumes, and so disk moves, need it"),
};

// One command with three modes: start a move, which is the default, finish one, or release what
// failed ones left. The first four options belong to starting alone.
struct Move {
  InstanceArgs instance;
  // An option that is not given stays empty and is passed on so; the defaults in the help are not
  // filled in here.
  std::optional<uint8_t> copies;
  std::optional<admin::DataDiskTier> tier;
  std::optional<uint32_t> stop_grace;
  bool full_verify = false;
  bool finish = false;
  bool release = false;

  void declare(Args& a) {
    a.flatten(instance);
    a.add(copies, "--copies <COPIES>", "Copies of the volume: 3 (default) or 2");
    a.add(tier, "--tier <TIER>", "Journal tier: performance (default) or standard", parse_tier);
    a.add(stop_grace, "--stop-grace <SECONDS>",
          "Seconds the guest has to power off before the stop is forced (default 60)");
    a.add(full_verify, "--full-verify",
          "Compare the whole volume with the disk while the guest is stopped. The downtime then "
          "grows with the disk size");
    // A new option for starting belongs in both lists of conflicts; left out, it would be accepted
    // with --finish or --release and then ignored, since those requests carry only the instance
    // id.
    a.add(finish, "--finish", "Finish an earlier move: remove the zvol it kept")
        .conflicts_with(copies, tier, stop_grace, full_verify);
    a.add(release, "--release",
          "Release what failed moves left on the node: their snapshots and a raised zone quota. "
          "Only while no move is in progress")
        .conflicts_with(copies, tier, stop_grace, full_verify, finish);
  }
};

// Shared by start and finish, whose replies both carry a move and an operation to follow. The verb
// only fills the text line; it does not reach what emit writes.
Result<> print_accepted(const OutputArgs& output, const admin::DorvablockMoveAccepted& accepted,
                        std::string_view verb) {
  if (TRY(emit(output, accepted))) return {};
  println("{} {} started", verb, accepted.move_id);
  println("follow it with: corveladm operation show {}", accepted.operation_id);
  return {};
}

// Resolves the instance once, then picks one mode by early return: release, finish, else start.
// The order of the two tests settles nothing, since declare makes the flags conflict.
Result<> instance_move_to_dorvablock(Context& ctx, const Move& args) {
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());
  const auto instance = TRY(args.instance.resolved(client)).id;

  if (args.release) {
    // This reply names a job, not an operation, so it is printed here with `job show` and not
    // through print_accepted.
    const auto queued =
        TRY(client.instance_dorvablock_move_leftovers_clear().instance_id(instance).send().context(
            "/v1/instances/{id}/dorvablock-move/release"));
    if (TRY(emit(ctx.output, queued))) return {};
    println("release queued as job {}", queued.job_id);
    println("follow it with: corveladm job show {}", queued.job_id);
    return {};
  }
  if (args.finish) {
    const auto accepted =
        TRY(client.instance_dorvablock_move_complete().instance_id(instance).send().context(
            "/v1/instances/{id}/dorvablock-move/finish"));
    return print_accepted(ctx.output, accepted, "finish");
  }
  // With `--copies 2` alone, this sends copies 2 and full_verify false, and leaves tier and
  // stop_grace_secs empty.
  const auto accepted = TRY(client.instance_dorvablock_move_start()
                                .instance_id(instance)
                                .body({.copies = args.copies,
                                       .full_verify = args.full_verify,
                                       .stop_grace_secs = args.stop_grace,
                                       .tier = args.tier})
                                .send()
                                .context("/v1/instances/{id}/dorvablock-move"));
  return print_accepted(ctx.output, accepted, "move");
}

}  // namespace

constinit const Command DORVABLOCK =
    group("dorvablock", "DorvaBlock settings of the fleet", COMMANDS);

// Kept out of COMMANDS above because it acts on one instance: the instance group mounts it, which
// makes it `corveladm instance move-to-dorvablock`, while the `dorvablock` group holds the
// fleet-wide setting.
constinit const Command INSTANCE_MOVE_TO_DORVABLOCK = command<instance_move_to_dorvablock>(
    "move-to-dorvablock",
    "Move the instance's boot disk from its zvol onto a new DorvaBlock volume (operator-only). The "
    "copy runs while the guest runs; the guest then stops for the last changes (ACPI power off, "
    "forced after the grace time) and starts again from the volume. The zvol stays on the node "
    "until `--finish`");

}  // namespace corveladm::commands
