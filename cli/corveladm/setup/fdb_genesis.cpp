/*
 * Carries out the steps that close a genesis: it turns the metadata authorization off, and swaps
 * the pending marker for a version stamp. It also gathers diagnostics from inside the zone, and
 * names the stamp as the file that a later image is gated on.
 */
#include "corveladm/setup/fdb_genesis.hpp"

#include <unistd.h>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corveladm/setup/discovery.hpp"
#include "corveld-quarn/files.hpp"
#include "corveld-quarn/lifecycle/update.hpp"

namespace corveladm::setup {
namespace {

/// The newest trace file's last 80 events of the recovery.
constexpr std::string_view RECOVERY_TRACE_SCRIPT =
    "f=$(ls -t /data/state/fdb/log/trace*.xml 2>/dev/null | head -1); "
    "[ -n \"$f\" ] && grep -E 'Type=\"(ClusterControllerActualWorkers|"
    "ClusterControllerWorkerAlreadyRegistered|DiskFileRecoveriesComplete|"
    "GetTLogTeamWorkerUnavailable|FindWorkersForConfig|MasterRecoveryState|"
    "ClusterRecoveryRetrying|RecruitTLogMatchingSetNotAvailable)\"' \"$f\" | tail -80";

struct Probe {
  std::string_view label;
  std::vector<std::string> command;
};

Result<> stamp(const Path& zonepath) {
  // The constants are absolute paths as seen inside the zone. Their leading slash is cut because
  // joining an absolute path would discard the left side: root / "/data/version" would name the
  // host's own /data/version.
  const Path root = zonepath / "root";
  const Path marker = root / FDB_GENESIS_MARKER.substr(1);
  const Path version = root / FDB_DATA_VERSION.substr(1);

  const auto text = TRY(corvel::quarn::read_beneath(zonepath, marker.lexically_relative(zonepath))
                            .context("read {}", marker));
  // Trimmed, so a marker holding "730" and a newline still matches.
  const auto held = trim(text);
  if (held != FDB_GENESIS_DATA_FORMAT)
    return fail("refusing to stamp FDB data version: {} contains {}, expected {}",
                FDB_GENESIS_MARKER, corvel::quote(held), FDB_GENESIS_DATA_FORMAT);

  // The stamp is written before the marker goes. A crash between the two leaves both files, and
  // the next plan finds the stamp and has nothing to do; the other order could leave a database
  // with neither file to tell of it.
  TRY(corvel::quarn::write_beneath(zonepath, version, fmt::format("{}\n", FDB_GENESIS_DATA_FORMAT),
                                   WORLD_READABLE)
          .context("write {}", version));
  // The marker's directory is the stamp's, reached just now through no link.
  TRY(corvel::quarn::assert_no_symlink_escape(zonepath, marker).context("remove {}", marker));
  if (::unlink(marker.c_str()) != 0)
    return last_os_error().context(fmt::format("remove {}", marker));
  return {};
}

}  // namespace

Result<> stamp_fdb_data_version(const Path& zonepath, const Uuid& zone) {
  return stamp(zonepath).context("stamp FDB data version in zone {}", zone);
}

Result<> stamp_fdb_data_version(const Uuid& zone) {
  return stamp_fdb_data_version(Path("/zones") / zone.to_string(), zone);
}

Result<> consume_fdb_genesis_authorization(corvel::quarn::ZoneHost& host, const Uuid& zone) {
  auto updated =
      corvel::quarn::set_customer_metadata(host, zone, {{"corvel:fdb_genesis", "false"}});
  if (!updated)
    return fail("consume FDB genesis metadata in zone {}: {}", zone, updated.error().message());
  return {};
}

std::string fdb_genesis_diagnostics(const SetupHost& host, const Uuid& zone) {
  // The commands are plain argument lists, except the trace probe, which needs bash for its glob,
  // pipes and substitution.
  const Probe probes[] = {
      {"SMF service", {"/usr/bin/svcs", "-xv", "site/corvel-fdb"}},
      {"fdbserver process", {"/usr/bin/pgrep", "-fl", "fdbserver"}},
      {"SMF log", {"/usr/bin/tail", "-40", "/var/svc/log/site-corvel-fdb:default.log"}},
      {"fdbserver log", {"/usr/bin/tail", "-40", "/data/state/fdb/log/server.out"}},
      {"FDB recovery trace", {"/bin/bash", "-c", std::string(RECOVERY_TRACE_SCRIPT)}},
  };
  std::vector<std::string> sections;
  // A failed probe becomes a section of its own and the loop goes on, so one missing log does not
  // hide the others.
  for (const auto& probe : probes) {
    const auto output = zone_exec(host, zone, probe.command);
    sections.push_back(
        output ? fmt::format("{}:\n{}", probe.label, fdb_output(*output))
               : fmt::format("{}: unable to collect: {}", probe.label, output.error().joined()));
  }
  return join(sections, "\n");
}

host_resources::resources::zone::DataFormatGate fdb_data_format_gate(
    const corvel::channel::ImageEntry& image) {
  // Pairs the file that stamp writes with the oldest format the image says it can read; the
  // comparison is left to the code that takes the gate.
  return {.file = std::string(FDB_DATA_VERSION), .min = image.data_format_min_read};
}

}  // namespace corveladm::setup
