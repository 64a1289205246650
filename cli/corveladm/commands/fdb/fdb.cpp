#include "corvel-admin-client/control.hpp"
#include "corvel-base/text.hpp"
#include "corvel-client-core/error.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/fdb/commands.hpp"
#include "corveladm/commands/fdb/report.hpp"
#include "corveladm/views/infra.hpp"

namespace corveladm::commands {
namespace {

using admin::FdbTopologyOperation;

/// A refusal that means "there is none": a 404 that carries the control plane's error record.
bool is_absent(const Error& error) {
  const auto* refusal = client::error_reply(error);
  return refusal && refusal->status == 404 && refusal->is_record;
}

std::string budget(const std::optional<uint64_t>& remaining) {
  return remaining ? std::to_string(*remaining) : "unlimited";
}

// --- status ---------------------------------------------------------------------------------

struct Status {
  std::string zone;

  void declare(Args& a) {
    a.add(zone, "--zone <ZONE>", "FDB zone alias to `zlogin` into for `--break-glass`")
        .defaults_to("corvel-fdb0");
  }
};

Result<> fdb_status(Context& ctx, const Status&) {
  const auto status =
      TRY(TRY(ctx.client()).fdb_status_view().send().context("GET /v1/system/fdb/status"));
  // The summary has one form; the table flags do not shape it.
  if (TRY(emit(ctx.output, status))) return {};
  print_fdb_status(status);
  return {};
}

// --- policy ---------------------------------------------------------------------------------

Result<> fdb_policy_get(Context& ctx) {
  auto reply = TRY(ctx.client()).control_plane_policy_view().send();
  if (!reply && is_absent(reply.error())) {
    if (TRY(emit(ctx.output, record::Value(nullptr)))) return {};
    println("(no control-plane policy declared)");
    return {};
  }
  const auto policy = TRY(std::move(reply).context("GET /v1/system/control-plane-policy"));
  if (TRY(emit(ctx.output, policy))) return {};
  println("fault tolerance  {}", record::cli_name(policy.fault_tolerance));
  println("updated at       {}", policy.updated_at.to_display());
  return {};
}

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
  print_tls(status);
  if (const auto missing = unredeemed_member_aliases(status.members); !missing.empty())
    return fail(
        "member(s) without a redeemed DC certificate bundle: {}; wait for the reconciler's "
        "fdb-certs-seeding step to report them redeemed (corveladm setup converge shows it)",
        join(missing, ", "));
  if (!status.client_issues.empty())
    return fail(
        "the cluster reports client issues; a client with a stale cluster file is stranded by a "
        "coordinator change — restart it first");
  if (status.coordinators_plain == 0 && status.coordinators_tls > 0)
    println("every coordinator seat is already on TLS.");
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
};

// --- approvals ------------------------------------------------------------------------------

Result<> fdb_approvals_list(Context& ctx) {
  TRY(views::FDB_APPROVAL.check(ctx.output));
  const auto approvals =
      TRY(TRY(ctx.client()).fdb_approval_list().send().context("GET /v1/system/fdb/approvals"));
  return render_list(views::FDB_APPROVAL, approvals, ctx.output);
}

struct Operation {
  FdbTopologyOperation operation{};

  void declare(Args& a) { a.add(operation, "--operation <OPERATION>"); }
};

struct Open {
  FdbTopologyOperation operation{};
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
  const auto window = TRY(TRY(ctx.client())
                              .fdb_standing_approval_update()
                              .body({.expires_in_secs = args.expires_in,
                                     .operation = args.operation,
                                     .remaining_count = args.count})
                              .send()
                              .context("PUT /v1/system/fdb/approvals/standing"));
  println("standing approval open for {}: expires {}, budget {}",
          record::cli_name(window.operation), rfc3339s(window.expires_at),
          budget(window.remaining_count));
  return {};
}

Result<> fdb_standing_show(Context& ctx, const Operation& args) {
  auto reply = TRY(ctx.client()).fdb_standing_approval_view().operation(args.operation).send();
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
    group("approvals", "D2 approval records and standing-approval windows", APPROVAL_COMMANDS),
    group("tls", "FoundationDB transport TLS: status and the plaintext-to-TLS migration",
          TLS_COMMANDS),
};

}  // namespace

constinit const Command FDB = group("fdb", "FoundationDB cluster health and topology", COMMANDS);

}  // namespace corveladm::commands
