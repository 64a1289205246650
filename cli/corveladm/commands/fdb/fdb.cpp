/*
 * Inspects and changes the FoundationDB cluster behind the control plane. Most commands ask
 * corveld, but the break-glass status read and the `configure` and `coordinators` changes go
 * straight to an FDB zone, so they need no working API. Growing and retiring a member follow one
 * strict order: get a plan, print it, ask, mint an approval for the plan's hash, start with the
 * same request, then follow the operation. Read commands offer their reply to the chosen output
 * format first and print text for people only if that did not take it.
 */
#include "corvel-admin-client/control.hpp"
#include "corvel-admin-client/hardware.hpp"
#include "corvel-admin-client/images.hpp"
#include "corvel-base/text.hpp"
#include "corvel-cli-core/prompt.hpp"
#include "corvel-client-core/error.hpp"
#include "corvel-record/json.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/fdb/commands.hpp"
#include "corveladm/commands/fdb/tls_commands.hpp"
#include "corveladm/fdb/break_glass.hpp"
#include "corveladm/fdb/report.hpp"
#include "corveladm/resolve/fleet.hpp"
#include "corveladm/views/infra.hpp"
#include "corveladm/watch/operation_watch.hpp"
#include "corveld-store/infra/fdb_exec.hpp"

namespace corveladm::commands {
namespace {

using admin::FdbTopologyOperation;

/// A refusal that means "there is none": a 404 that carries the control plane's error record.
bool is_absent(const Error& error) {
  // The pointer is null when the error is not a reply from the server, for example when the
  // connection failed. That must stay an error: not being able to ask is no proof that nothing is
  // there.
  const auto* refusal = client::error_reply(error);
  // The status alone is not enough. A 404 without the error record can come from something in
  // between or from an unknown route, and would otherwise be reported as "none declared".
  return refusal && refusal->status == 404 && refusal->is_record;
}

std::string budget(const std::optional<uint64_t>& remaining) {
  // A window with nothing left prints `0`, while one without a limit prints `unlimited`; testing
  // the number in place of the optional would mix them up.
  return remaining ? std::to_string(*remaining) : "unlimited";
}

// --- status ---------------------------------------------------------------------------------

struct Status {
  bool break_glass = false;
  std::string zone;

  void declare(Args& a) {
    a.add(break_glass, "--break-glass",
          "Bypass corveld: run `fdbcli status json` inside the FDB zone over `zlogin`. Must run in "
          "the global zone");
    // Read only together with `--break-glass`; without that flag the value has no effect.
    a.add(zone, "--zone <ZONE>", "FDB zone alias to `zlogin` into for `--break-glass`")
        .defaults_to("corvel-fdb0");
  }
};

/// The cluster's own document, in the form the control plane would have answered with.
Result<admin::FdbClusterStatus> read_break_glass(std::string_view zone) {
  const auto status = TRY(fdb_status_break_glass(zone));
  // The document passes through a generic value to become the type the API returns. Both sources
  // then share the printing and output code, and a document that does not fit the type fails here
  // with its own context.
  return record::from_value<admin::FdbClusterStatus>(record::to_value(status))
      .context("decode break-glass FDB status");
}

Result<> fdb_status(Context& ctx, const Status& args) {
  // One road or the other: a failed read of corveld is reported, never retried through fdbcli.
  const auto status =
      args.break_glass
          ? TRY(read_break_glass(args.zone))
          : TRY(TRY(ctx.client()).fdb_status_view().send().context("GET /v1/system/fdb/status"));
  // The summary has one form; the table flags do not shape it.
  if (TRY(emit(ctx.output, status))) return {};
  print_fdb_status(status);
  return {};
}

// --- policy ---------------------------------------------------------------------------------

Result<> fdb_policy_get(Context& ctx) {
  // Kept as a result and not unwrapped at once, because a missing policy is a normal answer that
  // has to be told apart from a failure first.
  auto reply = TRY(ctx.client()).control_plane_policy_view().send();
  if (!reply && is_absent(reply.error())) {
    // Scripts get an explicit null, so their output is still a valid document when there is no
    // policy.
    if (TRY(emit(ctx.output, record::Value(nullptr)))) return {};
    println("(no control-plane policy declared)");
    return {};
  }
  // From here on a failed reply is a real error. The reply is moved from, so it must not be used
  // after this line.
  const auto policy = TRY(std::move(reply).context("GET /v1/system/control-plane-policy"));
  if (TRY(emit(ctx.output, policy))) return {};
  println("fault tolerance  {}", record::cli_name(policy.fault_tolerance));
  println("updated at       {}", policy.updated_at.to_display());
  return {};
}

// The tolerance is the one thing an operator declares; the seat and coordinator counts are derived
// from it elsewhere.
struct PolicySet {
  admin::FaultTolerance fault_tolerance{};

  void declare(Args& a) {
    a.add(fault_tolerance, "--fault-tolerance <FAULT_TOLERANCE>", "Failure-tolerance target");
  }
};

Result<> fdb_policy_set(Context& ctx, const PolicySet& args) {
  const auto stored = TRY(TRY(ctx.client())
                              .control_plane_policy_update()
                              .body({.fault_tolerance = args.fault_tolerance})
                              .send()
                              .context("PUT /v1/system/control-plane-policy"));
  // Prints the policy the server returned, not the argument, so the line confirms what was stored.
  println("control-plane policy set: fault tolerance {}", record::cli_name(stored.fault_tolerance));
  return {};
}

constexpr Command POLICY_COMMANDS[] = {
    command<fdb_policy_get>("get", "Show the declared control-plane HA policy"),
    command<fdb_policy_set>(
        "set",
        "Declare (or replace) the control-plane HA policy. Intent only: seat count, FDB redundancy "
        "mode, and coordinator count are derived from the tolerance — never authored"),
};

// --- tls ------------------------------------------------------------------------------------

Result<admin::FdbTlsStatus> read_tls(Context& ctx) {
  // Shared by the status and readiness commands, so both judge the cluster from the same reply.
  return TRY(ctx.client()).fdb_tls_view().send().context("GET /v1/system/fdb/tls");
}

void print_tls(const admin::FdbTlsStatus& status) {
  for (const auto& line : format_fdb_tls_status(status)) println("{}", line);
}

Result<> fdb_tls_status(Context& ctx) {
  const auto status = TRY(read_tls(ctx));
  if (TRY(emit(ctx.output, status))) return {};
  print_tls(status);
  return {};
}

// The flags still parse so that older scripts do not fail on them, but the handler takes this
// struct unnamed and reads neither.
struct TlsEnable {
  bool yes = false, no_wait = false;

  void declare(Args& a) {
    a.add(yes, "--yes", "Accepted for compatibility; no longer starts anything");
    a.add(no_wait, "--no-wait", "Accepted for compatibility; no longer starts anything");
  }
};

/// A readiness check only: the switch itself is the headnode's cutover tool.
Result<> fdb_tls_enable(Context& ctx, const TlsEnable&) {
  const auto status = TRY(read_tls(ctx));
  // Printed before the checks, so that a refusal comes with the picture that explains it.
  print_tls(status);
  // First gate: every member needs its certificate bundle. The names are collected rather than
  // stopping at the first, so one run shows all that is left to wait for, such as `a, b`.
  if (const auto missing = unredeemed_member_aliases(status.members); !missing.empty())
    return fail(
        "member(s) without a redeemed DC certificate bundle: {}; wait for the reconciler's "
        "fdb-certs-seeding step to report them redeemed (corveladm setup converge shows it)",
        join(missing, ", "));
  // Second gate, reached only when no member is missing a bundle. Any reported issue stops here,
  // so the cutover instructions are never printed for a cluster with a client problem.
  if (!status.client_issues.empty())
    return fail(
        "the cluster reports client issues; a client with a stale cluster file is stranded by a "
        "coordinator change — restart it first");
  // Both counts matter. With no coordinator reported at all, the plain count is also 0, and that
  // must not be announced as finished.
  if (status.coordinators_plain == 0 && status.coordinators_tls > 0)
    println("every coordinator seat is already on TLS.");
  // Reached only after both gates have passed, which is what lets the text say the cluster is
  // ready. Nothing is changed here; the command ends with success once the instructions are out.
  print_lines(
      "\n"
      "The cluster is READY, but `corveladm fdb tls enable` no longer starts a saga: the "
      "incremental TLS-enable path is superseded (it made the cluster unavailable — "
      "fdb-transport-tls.md §8). Run the atomic cutover from the headnode instead:\n"
      "\n"
      "    tools/fdb-tls-cutover.sh preflight   # re-check readiness\n"
      "    tools/fdb-tls-cutover.sh cutover     # brief FDB outage, then TLS-only\n"
      "    tools/fdb-tls-cutover.sh verify\n"
      "\n"
      "It runs on the headnode global zone and survives the brief outage the cutover requires; "
      "`revert` returns to plaintext.\n");
  return {};
}

constexpr Command TLS_COMMANDS[] = {
    command<fdb_tls_status>("status",
                            "Where the cluster stands on transport TLS: the transport of every "
                            "coordinator seat and member process, whether each member holds the DC "
                            "certificate bundle, and the client picture"),
    command<fdb_tls_enable>(
        "enable",
        "Check readiness for the plaintext→TLS transport migration "
        "(docs/design/fdb-transport-tls.md). Shows where the cluster stands and whether every "
        "member holds its DC certificate bundle, then points to the standalone headnode tool that "
        "performs the cutover: the in-corveld incremental saga is superseded (§8–§9), because a "
        "partial transport state is unavailable and the atomic cutover cannot be driven from a "
        "saga whose store it outages"),
    command<fdb_tls_preflight>(
        "preflight",
        "Read-only readiness for the plaintext→TLS cutover: every member holds an internal-CA FDB "
        "cert (both EKUs, chains to its anchors for client and server use, has the `fdb.<apex>` "
        "SAN), every consumer holds its `/data/fdb-tls` bundle, and the cluster is healthy. `-j` "
        "emits the resolved topology instead (`preflight --json`). Runs on the headnode global "
        "zone"),
    command<fdb_tls_cutover>(
        "cutover",
        "The atomic plaintext→TLS cutover (a brief full-FDB outage, tens of seconds): quiesce "
        "every member to `:4501:tls` preserving the cluster id, restart them together, wait for a "
        "uniform TLS cluster, then repoint every consumer — cluster file in place plus durable "
        "`corvel:fdb_cluster_peers`/`_secret` metadata (libfdb_c reconnects, no consumer restart, "
        "so corveld is never restarted). Runs preflight first and refuses unless READY. Must run "
        "on the headnode global zone (it survives the outage that a corveld saga could not — see "
        "docs/design/fdb-transport-tls.md)"),
    command<fdb_tls_verify>(
        "verify",
        "Read-only: assert the uniform single-address `:4501:tls` end state — every process on "
        "one TLS address with no `:4500` residue, fault tolerance ≥ 1, replication healthy, fully "
        "recovered, no client issues. Polls until settled"),
    command<fdb_tls_revert>(
        "revert",
        "Inverse cutover back to plaintext (a brief full-FDB outage): members first to `:4500` "
        "with `corvel:fdb_tls=off`, then the consumer cluster files and their metadata. "
        "Stranding-safe (members regain their plaintext listeners before any consumer is "
        "repointed)"),
};

// --- approvals ------------------------------------------------------------------------------

Result<> fdb_approvals_list(Context& ctx) {
  // Tested before the request, so that an output choice the view refuses costs no round trip.
  TRY(views::FDB_APPROVAL.check(ctx.output));
  const auto approvals =
      TRY(TRY(ctx.client()).fdb_approval_list().send().context("GET /v1/system/fdb/approvals"));
  return render_list(views::FDB_APPROVAL, approvals, ctx.output);
}

// Names one window for the show and close commands; there is one standing window for each
// operation, so no other id is needed.
struct Operation {
  FdbTopologyOperation operation{};

  void declare(Args& a) { a.add(operation, "--operation <OPERATION>"); }
};

struct Open {
  FdbTopologyOperation operation{};
  // Both stay empty when not given and are sent that way, which leaves the default duration and
  // the unlimited budget to the server.
  std::optional<uint64_t> expires_in, count;

  void declare(Args& a) {
    a.add(operation, "--operation <OPERATION>", "Operation the window authorizes");
    a.add(expires_in, "--expires-in <EXPIRES_IN>",
          "Window duration in seconds (default 3600, capped at 24h)");
    a.add(count, "--count <COUNT>",
          "Approvals the window may mint before closing (default unlimited within the time bound)");
  }
};

Result<> fdb_standing_open(Context& ctx, const Open& args) {
  // An update and not a create: opening a window for an operation that already has one replaces
  // it, including its expiry and remaining budget.
  const auto window = TRY(TRY(ctx.client())
                              .fdb_standing_approval_update()
                              .body({.expires_in_secs = args.expires_in,
                                     .operation = args.operation,
                                     .remaining_count = args.count})
                              .send()
                              .context("PUT /v1/system/fdb/approvals/standing"));
  // The expiry and budget come from the reply. If the server shortens the requested time, the line
  // shows the time that really applies.
  println("standing approval open for {}: expires {}, budget {}",
          record::cli_name(window.operation), rfc3339s(window.expires_at),
          budget(window.remaining_count));
  return {};
}

Result<> fdb_standing_show(Context& ctx, const Operation& args) {
  auto reply = TRY(ctx.client()).fdb_standing_approval_view().operation(args.operation).send();
  // Having no window is an answer here, as with the policy: null for scripts, a sentence for
  // people, and success in both cases.
  if (!reply && is_absent(reply.error())) {
    if (TRY(emit(ctx.output, record::Value(nullptr)))) return {};
    println("(no standing window open for {})", record::cli_name(args.operation));
    return {};
  }
  const auto window =
      TRY(std::move(reply).context("GET /v1/system/fdb/approvals/standing/{operation}"));
  if (TRY(emit(ctx.output, window))) return {};
  println("operation {}: opened by {} at {}, expires {}, budget {}",
          record::cli_name(window.operation), window.opened_by, rfc3339s(window.opened_at),
          rfc3339s(window.expires_at), budget(window.remaining_count));
  return {};
}

Result<> fdb_standing_close(Context& ctx, const Operation& args) {
  // Unlike the show command, this makes no exception for a 404: a refusal for a window that is not
  // there ends the command with an error.
  TRY(TRY(ctx.client())
          .fdb_standing_approval_delete()
          .operation(args.operation)
          .send()
          .context("DELETE /v1/system/fdb/approvals/standing/{operation}"));
  println("standing approval closed for {}", record::cli_name(args.operation));
  return {};
}

constexpr Command STANDING_COMMANDS[] = {
    command<fdb_standing_open>("open", "Open (or replace) the standing window for an operation"),
    command<fdb_standing_show>("show", "Show the standing window for an operation"),
    command<fdb_standing_close>("close", "Close the standing window for an operation"),
};

constexpr Command APPROVAL_COMMANDS[] = {
    command<fdb_approvals_list>("list",
                                "List approval records, newest first (consumed and expired "
                                "included — they are audit state)")
        .alias("ls"),
    group("standing",
          "Standing-approval windows: non-interactive approval authority for the declarative "
          "reconciler, time-boxed and count-budgeted",
          STANDING_COMMANDS),
};

// --- grow and decommission -------------------------------------------------------------------

std::string policy_text(const std::optional<admin::FaultTolerance>& tolerance) {
  // An undeclared policy is spelled out in the plan, so that the operator does not take an empty
  // field for a tolerance of zero.
  return tolerance ? record::cli_name(*tolerance) : "(undeclared)";
}

void print_member(const admin::FdbGrowPlanMember& member, std::string_view mark = "") {
  // The alias is padded to 20 characters so that the addresses line up; a member without a known
  // address gets a dash to keep its place.
  println("    {:<20} {}{}", member.alias,
          member.control_ip ? member.control_ip->to_string() : std::string("-"), mark);
}

/// Asks, unless `--yes` was given; without a terminal the refusal points to `--yes`.
Result<bool> approved(bool yes, std::string_view question) {
  // Returns before the prompt, so a script without a terminal can run with `--yes`. Only the
  // question is skipped: the callers still print the plan and mint the approval.
  if (yes) return true;
  // Three outcomes: yes gives true, no falls through to false, and a prompt that cannot be shown
  // is an error. The callers end with success on a no, since declining is not a failure.
  if (TRY(prompt_yes_no(question, "--yes"))) return true;
  println("aborted; nothing approved, nothing started");
  return false;
}

/// Mints the approval that binds the plan's hash. It is spent by the start that follows.
Result<> approve(const Client& client, FdbTopologyOperation operation, const std::string& hash) {
  // Both the operation and the hash are sent, so the approval is tied to the plan that was shown
  // and not to the cluster in general.
  TRY(client.fdb_approval_create()
          .body({.operation = operation, .plan_hash = hash})
          .send()
          .context("POST /v1/system/fdb/approvals"));
  return {};
}

Result<> follow(Context& ctx, const Client& client, std::string_view what, Uuid operation,
                bool no_wait) {
  // Printed before any waiting, so that the id is on the screen if the watch is interrupted; the
  // operation has already been started by then.
  println("{} started: operation {}", what, operation);
  if (no_wait) {
    println("watch with: corveladm operation show {}", operation);
    return {};
  }
  // The watch's result becomes the command's result. With `--no-wait`, success only means that the
  // operation was started.
  return watch_operation(client, operation, ctx.clock);
}

struct Grow {
  Ref cn;
  Ipv4Addr ip;
  std::string alias;
  // These two optionals are goals for the cluster as a whole, not properties of the new member.
  // Left out, they go to the planner empty.
  std::optional<std::string> target_redundancy;
  std::optional<uint32_t> target_coordinators;
  std::optional<Ref> image;
  bool yes = false, no_wait = false;

  void declare(Args& a) {
    a.add(cn, "--cn <CN>", "CN to provision onto (Vesprix server_uuid)");
    a.add(ip, "--ip <IP>",
          "Control-network IP for the new member (no control-plane IPAM yet; the poc etherstub "
          "reserves .3/.4 by convention)");
    a.add(alias, "--alias <ALIAS>", "quarn alias for the new member").defaults_to("corvel-fdb1");
    a.add(target_redundancy, "--target-redundancy <TARGET_REDUNDANCY>",
          "Redundancy mode the cluster should end at (single/double/ triple). Omit to leave the "
          "mode as-is");
    a.add(target_coordinators, "--target-coordinators <TARGET_COORDINATORS>",
          "Coordinator count the cluster should end at");
    a.add(image, "--image <IMAGE>", "Image uuid override; defaults to the reference member's");
    a.add(yes, "--yes",
          "Skip the interactive confirmation. The approval record is still minted — this is for "
          "flows that already reviewed the plan");
    a.add(no_wait, "--no-wait",
          "Return immediately after starting instead of watching the operation");
  }
};

Result<> fdb_grow(Context& ctx, const Grow& args) {
  // Only tests that the format is valid. It comes first because an error after the approval or the
  // start would leave work running behind a failed command.
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());
  // Built once and sent twice, for the plan and for the start. Resolving the references again in
  // between could pick another CN or image than the one in the approved plan.
  const admin::FdbGrowRequest request{
      .alias = args.alias,
      .control_ip = args.ip,
      .image_uuid = TRY(resolve::image.id_if(client, args.image)),
      .target_cn_uuid = TRY(resolve::cn(client, args.cn)).server_uuid,
      .target_coordinators = args.target_coordinators,
      .target_redundancy = args.target_redundancy,
  };
  const auto plan =
      TRY(client.fdb_grow_plan().body(request).send().context("POST /v1/system/fdb/grow/plan"));

  // Printed even with `--yes`, so the log of an unattended run records which plan and which hash
  // were approved.
  println("fdb grow plan:");
  println("  policy      fault tolerance {}", policy_text(plan.policy_fault_tolerance));
  println("  members     {}", plan.members.size());
  for (const auto& member : plan.members) print_member(member);
  println("  new member  {} @ {} on CN {}", plan.alias, plan.control_ip, plan.target_cn_uuid);
  println("  sizing      {} MiB ram / {} cpu-cap / {} GiB quota", plan.ram_mb, plan.cpu_cap,
          plan.quota_gb);
  // A missing target line means that no change of that kind is part of the plan.
  if (plan.target_redundancy) println("  target      redundancy {}", *plan.target_redundancy);
  if (plan.target_coordinators) println("  target      {} coordinators", *plan.target_coordinators);
  println("  plan hash   {}", plan.plan_hash);

  if (!TRY(approved(args.yes, "Approve this plan and start the grow?"))) return {};
  // Has to stand between the question and the start: earlier it would approve a plan nobody had
  // accepted, later the start would have no approval to spend.
  TRY(approve(client, FdbTopologyOperation::Grow, plan.plan_hash));
  // Sends the request and not the plan or its hash. If this fails, the approval has already been
  // minted, and this command does not take it back.
  const auto started =
      TRY(client.fdb_grow().body(request).send().context("POST /v1/system/fdb/grow"));
  return follow(ctx, client, "fdb-grow", started.operation_id, args.no_wait);
}

struct Decommission {
  Ref ident;
  bool yes = false, no_wait = false;

  void declare(Args& a) {
    a.add(ident, "<IDENT>", "Member zone uuid or quarn alias (e.g. corvel-fdb0)");
    a.add(yes, "--yes", "Skip the interactive confirmation (the approval is still minted)");
    a.add(no_wait, "--no-wait", "Return immediately after starting instead of watching");
  }
};

Result<> fdb_decommission(Context& ctx, const Decommission& args) {
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());
  // Resolved to the full zone because the alias is needed for the printout and the id for the
  // requests.
  const auto zone = TRY(resolve::infra_zone(client, args.ident));
  // Carries the resolved id and not what was typed, so the plan and the start mean the same zone
  // even if an alias changes in between.
  const admin::FdbDecommissionRequest request{.zone_uuid = zone.id};
  const auto plan = TRY(client.fdb_decommission_plan().body(request).send().context(
      "POST /v1/system/fdb/decommission/plan"));

  println("fdb decommission plan:");
  println("  RETIRE      {} ({})", zone.alias, zone.id);
  println("  policy      fault tolerance {}", policy_text(plan.policy_fault_tolerance));
  println("  members     {}", plan.members.size());
  // The mark is matched by uuid and not by alias, so it points at exactly the zone that the
  // request names. If the plan does not list that zone, no row is marked.
  for (const auto& member : plan.members)
    print_member(member, member.zone_uuid == zone.id ? "  << retires" : "");
  println("  plan hash   {}", plan.plan_hash);
  // Stands directly above the question, since this is the last point at which the operator can
  // still turn back.
  println("  ONE-WAY DOOR: the zone is destroyed after the drain; recovery is re-provision.");

  if (!TRY(approved(args.yes, "Approve this plan and retire the member?"))) return {};
  // The approval names the decommission operation as well as the hash; the value must agree with
  // the start call below, just as in the grow command.
  TRY(approve(client, FdbTopologyOperation::Decommission, plan.plan_hash));
  const auto started = TRY(
      client.fdb_decommission().body(request).send().context("POST /v1/system/fdb/decommission"));
  return follow(ctx, client, "fdb-decommission", started.operation_id, args.no_wait);
}

// --- break-glass changes ---------------------------------------------------------------------

/// The zone that a break-glass change runs in, and whether to ask first.
struct InZone {
  // The default names the first FDB zone. On a host where the local zone has another alias, it has
  // to be given.
  std::string zone;
  bool yes = false;

  void declare(Args& a) {
    a.add(zone, "--zone <ZONE>", "FDB zone alias to `zlogin` into").defaults_to("corvel-fdb0");
    a.add(yes, "--yes", "Skip the confirmation prompt");
  }
};

struct Configure {
  std::string redundancy;
  InZone in;

  void declare(Args& a) {
    a.add(redundancy, "--redundancy <REDUNDANCY>", "Redundancy mode (single / double / triple)");
    a.flatten(in);
  }
};

Result<> fdb_configure(Context& ctx, const Configure& args) {
  // The context is used for nothing but this check. No client is made, because the command has to
  // work while corveld is down.
  TRY(ctx.output.format());
  // The command is built before the zone is touched, so a mode that the builder refuses ends here
  // without a prompt or a login.
  const auto command = TRY(store::fdb_configure_exec(args.redundancy));
  // The question is left to the callee, which is why `--yes` is passed on and `approved` is not
  // used. No approval is minted either, since that would need the API.
  return fdb_break_glass_mutate(args.in.zone, command, args.in.yes);
}

struct Coordinators {
  std::vector<std::string> addrs;
  InZone in;

  void declare(Args& a) {
    // At least one address must be given, so an empty coordinator list never reaches the command
    // builder.
    a.add(addrs, "<ADDRS>", "Coordinator addresses, each a literal ipv4:port").required();
    a.flatten(in);
  }
};

Result<> fdb_coordinators(Context& ctx, const Coordinators& args) {
  TRY(ctx.output.format());
  // The whole list becomes one command, so the addresses name the complete new set and are not
  // added one at a time.
  const auto command = TRY(store::fdb_coordinators_exec(args.addrs));
  return fdb_break_glass_mutate(args.in.zone, command, args.in.yes);
}

// --- the tree -------------------------------------------------------------------------------

constexpr Command COMMANDS[] = {
    command<fdb_status>("status",
                        "Show FoundationDB cluster health: redundancy mode, coordinator "
                        "reachability and quorum, zone fault tolerance, and data- distribution "
                        "state")
        .details("By default asks corveld (`GET /v1/system/fdb/status`). Use `--break-glass` to "
                 "read the local FDB zone directly with `fdbcli` over `zlogin` — for when corveld "
                 "itself is unavailable (below quorum, mid-recovery, or pre-genesis)."),
    group("policy",
          "Manage the control-plane HA policy the reconciler converges the FDB cluster toward",
          POLICY_COMMANDS),
    command<fdb_grow>("grow",
                      "Grow the FDB cluster by one member zone: preview the plan, confirm (minting "
                      "the D2 approval binding its hash), fire the fdb-grow saga, and watch the "
                      "operation to a terminal state"),
    group("approvals", "D2 approval records and standing-approval windows", APPROVAL_COMMANDS),
    group("tls", "FoundationDB transport TLS: status and the plaintext-to-TLS migration",
          TLS_COMMANDS),
    command<fdb_decommission>(
        "decommission",
        "Retire one FDB member zone through the gated one-way door (coordinators off → exclude → "
        "drain observed → zone teardown): preview the plan, confirm (minting the D2 approval), "
        "fire the fdb-decommission saga, and watch it to a terminal state"),
    command<fdb_configure>(
        "configure",
        "BREAK-GLASS: run `configure <mode>` with fdbcli in the local FDB zone over zlogin, "
        "bypassing corveld entirely. For below-quorum recovery when the control plane is down "
        "(fdb-cluster-scaling.md §3.2); healthy-cluster changes go through the policy + approval "
        "path instead. Must run in the global zone"),
    command<fdb_coordinators>(
        "coordinators",
        "BREAK-GLASS: run `coordinators <addr>…` with fdbcli in the local FDB zone over zlogin, "
        "bypassing corveld entirely. Same posture as `configure`. Must run in the global zone"),
};

}  // namespace

// A `const` at namespace scope is private to its source file by default. The `extern` declaration
// in `commands.hpp`, included above, is what lets the parent tree link to it, so that include must
// stay.
constinit const Command FDB = group("fdb", "FoundationDB cluster health and topology", COMMANDS);

}  // namespace corveladm::commands
