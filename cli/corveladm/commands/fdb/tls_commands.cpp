/*
 * Turns the parsed arguments of four commands into calls on the cutover module. Cutover, verify
 * and revert go straight through on_this_host, which opens the host gate, loads the topology and
 * hands a Cluster to the command's own work. Preflight takes that path only when no snapshot is
 * named; with one, it reads the file first and opens the gate later. A failure at one stage
 * returns at once, so the stages after it do not run.
 */
#include "corveladm/commands/fdb/tls_commands.hpp"

#include "corvel-base/host_gate.hpp"
#include "corvel-cli-core/output.hpp"
#include "corveladm/fdb/tls_cutover.hpp"

namespace corveladm::commands {
namespace {

using namespace fdb_tls_cutover;

constexpr std::string_view RESCUE =
    "Load topology from a snapshot file instead of the registry (rescue: use when corveld is "
    "down)";

// Refuses only the empty string; whether the file exists or can be read shows when the snapshot is
// loaded.
Result<Path> snapshot_path(std::string_view text) {
  if (text.empty()) return fail("a snapshot path must not be empty");
  return Path(text);
}

/// Host work, every word of it: refused anywhere else before the registry is read.
template <class Work>
Result<> on_this_host(Context& ctx, const std::optional<Path>& snapshot, bool best_effort,
                      Work work) {
  const auto gate = TRY(open_host());
  const auto topology = TRY(load_topology(ctx, gate, snapshot, best_effort));
  // The Cluster is a temporary that ends with this statement, so work must finish with it before
  // returning and keep no reference to it.
  return work(Cluster{.topology = topology, .zones = host_zones(), .clock = ctx.clock});
}

Result<> preflight_checks(const Cluster& cluster) {
  // The count doubles as the condition: 0 falls through to success, while 2 fails with "preflight
  // found 2 blocker(s)".
  if (const auto blockers = run_preflight(cluster))
    return fail("preflight found {} blocker(s); not ready for cutover", blockers);
  return {};
}

}  // namespace

void TlsSnapshot::declare(Args& a) {
  a.add(topology, "--topology <FILE>", RESCUE, snapshot_path);
}

void TlsPreflight::declare(Args& a) {
  a.add(topology, "--topology <FILE>",
        "Load topology from a snapshot file instead of the registry (rescue: use when corveld is "
        "down). A snapshot is written to /var/tmp/corveladm/ on every registry-sourced run",
        snapshot_path);
}

void TlsChange::declare(Args& a) {
  a.add(yes, "--yes", "Skip the interactive confirmation");
  a.flatten(snapshot);
}

Result<> fdb_tls_preflight(Context& ctx, const TlsPreflight& args) {
  // The format itself is dropped here; the call is made so that a bad output choice fails before a
  // snapshot or the host is touched.
  TRY(ctx.output.format());
  if (args.topology) {
    // A snapshot is read, checked and, with -j, shown on any machine: the host is needed only
    // where the first check runs.
    const auto persisted = TRY(load_snapshot(*args.topology));
    // True means the document has been printed, which ends the run successfully before the gate is
    // opened.
    if (TRY(emit(ctx.output, Topology::view_of(persisted)))) return {};
    const auto gate = TRY(open_host());
    const auto topology = TRY(Topology::from_persisted(persisted, gate));
    return preflight_checks({.topology = topology, .zones = host_zones(), .clock = ctx.clock});
  }
  // Only runs without --topology get this far, so the snapshot passed on is always empty here.
  return on_this_host(ctx, args.topology, false, [&](const Cluster& cluster) -> Result<> {
    // With -j the topology is the answer, and nothing is checked.
    if (TRY(emit(ctx.output, cluster.topology.view()))) return {};
    return preflight_checks(cluster);
  });
}

Result<> fdb_tls_cutover(Context& ctx, const TlsChange& args) {
  TRY(ctx.output.format());
  return on_this_host(ctx, args.snapshot.topology, false,
                      [&](const Cluster& cluster) { return cutover(cluster, args.yes); });
}

Result<> fdb_tls_verify(Context& ctx, const TlsSnapshot& args) {
  // Verify and revert pass best_effort as true; preflight and cutover pass false.
  return on_this_host(ctx, args.topology, true,
                      [](const Cluster& cluster) { return run_verify(cluster); });
}

Result<> fdb_tls_revert(Context& ctx, const TlsChange& args) {
  TRY(ctx.output.format());
  return on_this_host(ctx, args.snapshot.topology, true,
                      [&](const Cluster& cluster) { return revert(cluster, args.yes); });
}

}  // namespace corveladm::commands
