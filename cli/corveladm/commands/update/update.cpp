/*
 * Decides how a `corveladm update` run is carried out and holds the command that starts it. A run
 * whose components form a fleet scope goes to fleet_update and ends there. Any other run settles
 * its channel, asks the control plane which Dorvad deployments and FoundationDB members it
 * manages, updates the host-local part, and then rolls the managed ones. The order matters: the
 * managed lists are read before anything changes, and the rolls start once corveld answers again.
 * Options are filled in along the way, so later steps depend on earlier ones.
 */
#include "corveladm/commands/update/update.hpp"

#include "corvel-base/host_gate.hpp"
#include "corvel-cli-core/print.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/update/commands.hpp"
#include "corveladm/release/cluster_channel.hpp"
#include "corveladm/update/action.hpp"
#include "corveladm/update/fleet_update.hpp"
#include "corveladm/update/local.hpp"
#include "corveladm/update/managed.hpp"
#include "corveladm/update/zone_plan.hpp"

namespace corveladm::update {
namespace {

// Turns an empty list into no value, so that below "has a value" means there is at least one item
// to roll.
template <class T>
std::optional<std::vector<T>> unless_empty(std::vector<T> items) {
  if (items.empty()) return std::nullopt;
  return items;
}

/// A client for one lookup; the session lives as long as the returned pair.
template <class Lookup>
auto with_session(const ConnectionOptions& connection, std::string_view context, Lookup lookup)
    -> decltype(lookup(std::declval<const Client&>())) {
  // The session is a local that outlives the call to lookup, so a lookup must finish its work with
  // the client before it returns.
  const auto session = TRY(Session::resolve(connection).context(context));
  return lookup(TRY(session.client()));
}

// True when the operator named components and each one resolves to the wanted kind. The empty list
// is ruled out first because all_of is true for it, and here an empty list stands for the whole
// update. A name that does not resolve makes the answer false.
bool only(const UpdateOpts& opts, bool (*is)(const Component&)) {
  if (opts.all || opts.components.empty()) return false;
  return std::ranges::all_of(opts.components, [&](const std::string& name) {
    const auto found = resolve(name);
    return found && is(*found);
  });
}

bool is_dorvad(const Component& c) {
  return std::holds_alternative<component::Dorvad>(c);
}
bool is_fdb(const Component& c) {
  return std::holds_alternative<component::Fdb>(c);
}

}  // namespace

Result<> run(UpdateOpts opts, Clock& clock) {
  // Refused up front, before any host or session is opened, because agents cannot be taken from a
  // local directory or the in-cluster channel.
  if (agents_off_channel(opts.components, opts.image_dir || opts.in_cluster)) {
    return fail(
        "agents update from the channel; --image-dir and --in-cluster do not apply to them");
  }
  // A scope comes back for the whole update, or for the parts that fleet_update handles; for
  // host-local components there is none and the run carries on below. `--all`, `--image-dir` and
  // `--in-cluster` bypass this road.
  if (!opts.all && !opts.image_dir && !opts.in_cluster) {
    if (const auto scope = TRY(fleet_update::Scope::from_components(opts.components))) {
      // Moving out of opts is fine because this branch returns. Here yes and force are passed on
      // separately, so force does not stand in for the confirmation as it does further down.
      return fleet_update::run({.cns = std::move(opts.cns),
                                .holds = std::move(opts.holds),
                                .channel_url = std::move(opts.channel_url),
                                .channel = std::move(opts.channel),
                                .revision = std::move(opts.revision),
                                .connection = {opts.endpoint, opts.api_key},
                                .scope = *scope,
                                .yes = opts.yes,
                                .force = opts.force,
                                .check = opts.check,
                                .dry_run = opts.dry_run},
                               clock);
    }
  }
  // Past this point nothing selects nodes, so the two flags are refused instead of being silently
  // ignored.
  if (!opts.cns.empty() || !opts.holds.empty()) {
    return fail("--cn and --hold apply to `corveladm update` and `corveladm update agents`");
  }
  // The host is opened only for roles that the founder pivot concerns, and an unfinished pivot
  // stops the run before any channel is looked up.
  if (requests_founder_pivot_role(opts)) {
    const RealHost host(TRY(open_host()), clock);
    TRY(refuse_unfinished_founder_pivot(host));
  }
  // Merged after the fleet branch on purpose: `--force` skips the prompt on the host-local road
  // alone.
  opts.yes = opts.yes || opts.force;

  const ConnectionOptions connection{opts.endpoint, opts.api_key};
  // The location and its signing key come from corveld as a pair and are stored together, since
  // the channel is checked against that key.
  if (opts.in_cluster) {
    auto [url, key] = TRY(with_session(
        connection,
        "resolve the corveladm session (--in-cluster reads the channel location from corveld)",
        release::resolve_in_cluster_channel));
    println("  using in-cluster channel {}", url);
    opts.channel_url = std::move(url);
    opts.trusted_keys = {std::move(key)};
  } else if (!opts.image_dir) {
    auto cluster = TRY(release::cluster_default(connection, opts.channel_url, opts.channel));
    // An explicit `--channel-url` wins; the cluster's channel fills the gap when none was given.
    // With `--image-dir` this lookup is skipped altogether.
    if (cluster && !opts.channel_url) opts.channel_url = std::move(cluster);
  }

  // No value covers two cases, Dorvad not requested and no managed deployment found. In both there
  // is no managed Dorvad roll to do.
  std::optional<std::vector<admin::DorvadDeploymentView>> deployments;
  if (requests_dorvad(opts)) {
    deployments = unless_empty(TRY(
        with_session(connection, "resolve corveld session before selecting the Dorvad update path",
                     managed_dorvad_deployments)));
  }
  std::optional<std::vector<admin::InfraZone>> members;
  if (requests_fdb(opts)) {
    members = unless_empty(TRY(with_session(
        connection, "resolve corveld session before selecting the FoundationDB update path",
        active_fdb_members)));
  }

  // The local run is skipped when the named components are all of one managed kind. With active
  // members, `fdb` alone goes straight to the roll, while `fdb portal` makes both flags false, so
  // run_local runs first and is told that FoundationDB is managed.
  const bool fdb_only = members && only(opts, is_fdb);
  const bool dorvad_only = deployments && only(opts, is_dorvad);
  if (!fdb_only && !dorvad_only) {
    TRY(run_local(opts, deployments.has_value(), members.has_value(), clock));
  }
  // With nothing managed the host-local run was the whole job, so there is no need to wait for
  // corveld.
  if (!members && !deployments) return {};

  // The local run may have restarted corveld, so the rolls use the client obtained by this wait
  // and not one from the earlier lookups.
  const auto [connected, build] = TRY(wait_for_control_plane(connection, clock)
                                          .context("wait for corveld before the managed rolls"));
  // FoundationDB goes first, and a failure there returns at once, leaving the Dorvad deployments
  // untouched.
  if (members) TRY(run_managed_fdb(opts, connected.client, std::move(*members), clock));
  if (deployments) {
    TRY(run_managed_dorvad(opts, connected.client, std::move(*deployments), clock));
  }
  return {};
}

}  // namespace corveladm::update

namespace corveladm::commands {
namespace {

// Parses straight into UpdateOpts; the endpoint and API key are global options and are added in
// update_components.
struct Update {
  update::UpdateOpts opts;

  void declare(Args& a) {
    auto& o = opts;
    a.add(o.components, "<COMPONENTS>",
          "Components to update: corveladm corveld agents, or host-local corvelagent vivevozavo "
          "fdb clickhouse booter dnsedge portal dorvad. Omit for the whole update");
    a.add(o.all, "--all", "Update every known component present in the channel + host");
    a.add(o.check, "--check", "Report what is outdated; change nothing");
    a.add(o.dry_run, "--dry-run", "Print planned actions; change nothing");
    a.add(o.yes, "--yes",
          "Skip the confirmation prompt shown before a run that would reprovision or restart "
          "running components (for automation)");
    a.add(o.force, "--force",
          "Run a plan that leaves a node's agent and the control plane with no fleet API version "
          "in common. For recovery. On a host-local component it skips the prompt, as `--yes` "
          "does");
    a.add(o.cns, "--cn <CN>",
          "Update the agent on this node only (hostname or uuid); repeatable. A named node is "
          "attempted even when its agent has gone quiet");
    a.add(o.holds, "--hold <CN>",
          "Leave this node's agent and sandbox runtime as they are (hostname or uuid); repeatable");
    a.add(o.channel_url, "--channel-url <CHANNEL_URL>",
          "Override the channel manifest URL. Defaults to the channel the cluster follows "
          "(`channel.upstream_url`)");
    a.add(o.channel, "--channel <CHANNEL>",
          "Named channel shorthand (`edge`, `stable`, …); `--channel-url` wins");
    a.add(o.revision, "--revision <REVISION>",
          "Update against a sealed revision's frozen snapshot rather than the moving channel "
          "pointer — i.e. pin or roll back the whole fleet to a known-good revision. See "
          "`corveladm channel revisions`");
    a.add(o.image_dir, "--image-dir <DIR>",
          "Update from a local directory of built images / agent tarballs (dev / air-gapped) "
          "instead of the signed channel. The FDB data-format gate is derived from the image "
          "manifest's `data_format_version` tag")
        .conflicts_with(o.channel_url, o.channel, o.revision);
    a.add(o.in_cluster, "--in-cluster",
          "Update from the in-cluster channel published by `corveladm channel refresh` / "
          "`channel import` — no public egress; the cluster's DC channel-signing key is trusted "
          "alongside the release publisher key. Revision pinning happens at publish time "
          "(`channel refresh --revision`), so `--revision` does not combine with this")
        .conflicts_with(o.channel_url, o.channel, o.revision);
  }
};

Result<> update_components(Context& ctx, const Update& args) {
  TRY(ctx.output.format());
  // Copied because the arguments are const, while run takes its options by value and rewrites them
  // as it goes.
  auto opts = args.opts;
  opts.endpoint = ctx.connection.endpoint;
  opts.api_key = ctx.connection.api_key;
  return update::run(std::move(opts), ctx.clock);
}

}  // namespace

// The extern declaration in commands.hpp gives this const object external linkage. Without it the
// name would be local to this file and other command tables could not link to it.
constinit const Command UPDATE =
    command<update_components>("update", "Update running components from the release channel")
        .details(
            "With no component, update corveladm, the control plane and the agent on every node "
            "as one run: show the plan, confirm, refresh the in-cluster channel and wait for the "
            "boot service mirrors, snapshot and reprovision the control-plane zone, refresh every "
            "agent and, on each node that runs sandboxes or has a bundle, the sandbox runtime, "
            "and print what each node runs (RFD 00032). `corveld` and `agents` run the same steps "
            "for that part alone. The other components update host-locally, as before: "
            "re-extract a GZ agent (corvelagent, vivevozavo) or reprovision a zone (fdb, "
            "clickhouse, booter, dnsedge, portal, dorvad). Run on the headnode GZ.");

}  // namespace corveladm::commands
