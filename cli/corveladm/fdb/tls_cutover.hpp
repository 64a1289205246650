// The move of the database's transport from plaintext (":4500") to TLS (":4501:tls") and back.
//
// Once its topology is loaded, nothing here asks the control plane: the daemon's store is the very
// cluster that the cutover stops. Every member and consumer zone is reached directly, through
// zlogin on its host, one command at a time, and everything is reported on standard output as it
// happens. A cutover that stops half-way is undone with the revert, from the snapshot that the
// cutover wrote.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/clock.hpp"
#include "corvel-base/process.hpp"
#include "corveladm/fdb/tls_topology.hpp"
#include "corveld-store/infra/fdb_status.hpp"

namespace corveladm {
class Context;
}

namespace corveladm::fdb_tls_cutover {

/// The zones as the cutover reaches them; a test puts a script in their place.
class ZoneRunner {
 public:
  virtual ~ZoneRunner() = default;

  /// Runs `argv` in the zone through zlogin, to its end or to `zone_command_bound`, whichever
  /// comes first; printing more than `max_output` bytes is an error. The zone's shell reads the
  /// words: `sh_escape` any that come from outside.
  virtual Result<ProcessOutput> run(const Host& host, Uuid zone, std::vector<std::string> argv,
                                    std::optional<std::string_view> input = std::nullopt,
                                    size_t max_output = OUTPUT_LIMIT) = 0;

  virtual Result<> set_metadata(const Host& host, Uuid zone, const std::string& key,
                                const std::string& value) = 0;
};

/// The real zones, through `zone_exec` and `set_metadata`.
ZoneRunner& host_zones();

/// How long one command in a zone may run: a `cat` of a FIFO or an `svcadm` that never returns
/// must not hold the cluster down. CORVELADM_ZONE_TIMEOUT_SECS overrides it.
Duration zone_command_bound();

/// One cluster as a command sees it.
struct Cluster {
  const Topology& topology;
  ZoneRunner& zones;
  Clock& clock;
};

inline constexpr std::string_view FDB_SERVICE = "svc:/site/corvel-fdb:default";
inline constexpr std::string_view MEMBER_CLUSTER_FILE = "/data/etc/fdb/fdb.cluster";

// --- probes -----------------------------------------------------------------------------------

/// `status json` of fdbcli in the fdbcli zone; its exit status is not judged, its output is.
Result<store::FdbClusterStatus> cluster_status(const Cluster& cluster);

/// "available=true data_healthy=true fault_tolerance=1 recovery=fully_recovered processes=2
/// clients=3"
std::string health_line(const store::FdbClusterStatus& status);

/// Up to 30 reads, 5 seconds apart, until the database answers as available.
Result<> wait_available(const Cluster& cluster);

Result<std::string> live_cluster_id(const Cluster& cluster);

// --- checks -----------------------------------------------------------------------------------

/// Prints the readiness report and gives the number of blockers. Every fault it meets is one.
uint32_t run_preflight(const Cluster& cluster);

/// Polls for up to about 150 seconds until the cluster is uniformly on TLS and healthy.
Result<> run_verify(const Cluster& cluster);

// --- changes ----------------------------------------------------------------------------------

/// Where a cluster file that lost its connection line (a rewrite cut short between truncating the
/// file and filling it) takes it from.
struct LostLine {
  /// The cluster's "description:ID", asked for only when a file needs it; none, and the file is
  /// left as it is.
  std::function<std::optional<std::string>()> head;
  /// Whether a file that cannot be read is known to be there, as one that `find` listed is, and
  /// so lost its line too. Otherwise it is skipped with a note.
  bool unreadable_too = false;
};

/// Points the connection line of one cluster file at `peers`, in place, and gives the text that
/// stands before its at sign. A path that is there but is no regular file is refused. A file that
/// lost its line is written anew as the head that `lost` gives, an at sign and `peers`.
Result<std::optional<std::string>> rewrite_cluster_file(ZoneRunner& zones, const Host& host,
                                                        Uuid zone, const std::string& path,
                                                        const std::string& peers,
                                                        const LostLine& lost = {});

/// Every consumer's cluster files, then its durable metadata; nothing is restarted. `known_head`
/// is the cluster's "description:ID", for files whose connection line is lost. A consumer that
/// fails does not stop the others: each failure is reported as it comes, and the operation fails
/// at the end.
Result<> rewrite_consumers(const Cluster& cluster, const std::string& peers,
                           const std::optional<std::string>& cluster_id,
                           const std::optional<std::string>& known_head = std::nullopt);

/// Stops every member and gives it its new mode, peers and cluster file, one member after another.
/// A member's file left empty takes its line from the other members' files. Gives the
/// "description:ID" of the first member's cluster file that held one.
Result<std::optional<std::string>> quiesce_members(const Cluster& cluster, const std::string& peers,
                                                   std::string_view mode);

/// Starts every member, one after another.
Result<> activate_members(const Cluster& cluster);

Result<> cutover(const Cluster& cluster, bool yes);
Result<> revert(const Cluster& cluster, bool yes);

// --- the topology -----------------------------------------------------------------------------

/// From the snapshot at `snapshot`, or from the registry, saving a snapshot. A snapshot that cannot
/// be written fails the load unless `best_effort`, where it is a warning.
Result<Topology> load_topology(Context& ctx, HostGate gate, const std::optional<Path>& snapshot,
                               bool best_effort);

/// The snapshot alone, read and checked: no host is needed for that.
Result<PersistedTopology> load_snapshot(const Path& snapshot);

}  // namespace corveladm::fdb_tls_cutover
