// The picture of the database that the transport cutover works from: the member zones, whose
// processes form the cluster and are its coordinators, and the consumer zones, whose services reach
// it through cluster files.
//
// A picture read from the control plane's registry is saved as a snapshot file, so that a later run
// can take it from there (`--topology`) while the control plane, whose store is this very cluster,
// is down. Files are written once, read back once to prove them, and never removed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/clock.hpp"
#include "corvel-base/file.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corveladm/session/zone_exec.hpp"

namespace corveladm::fdb_tls_cutover {

/// A zone that runs the database's server processes.
struct Member {
  Uuid zone;
  std::string alias;
  Ipv4Addr control_ip;  ///< The member's coordinator addresses are made from it.
  Host host;
};

/// A zone whose service holds a cluster file.
struct Consumer {
  Uuid zone;
  std::string alias;
  std::string role;  ///< "corveld", "dorvad", "notifyd", "dorvafs-master"; may be empty.
  Host host;
};

/// One entry of a snapshot file.
struct PersistedZone {
  Uuid zone;
  std::string alias;
  std::optional<std::string> role;  ///< Consumers only, written even when empty.
  std::optional<Ipv4Addr> control_ip;
  std::optional<Ipv4Addr> admin_ip;  ///< The hosting node's; absent for this machine.
  CORVEL_DESCRIBED;
};

/// A snapshot file's document.
struct PersistedTopology {
  std::string generated_at;
  Uuid fdbcli_zone;
  std::vector<PersistedZone> members;
  std::vector<PersistedZone> consumers;
  CORVEL_DESCRIBED;
};

/// One zone as `fdb tls preflight -j` shows it.
struct ZoneView {
  Uuid zone;
  std::string alias;
  std::optional<std::string> role;
  std::optional<Ipv4Addr> control_ip;
  std::string location;  ///< "local", or the hosting node's admin address.
  CORVEL_DESCRIBED;
};

struct TopologyView {
  std::vector<ZoneView> members;
  std::vector<ZoneView> consumers;
  std::vector<std::string> tls_coordinators;
  std::vector<std::string> plain_coordinators;
  CORVEL_DESCRIBED;
};

struct Topology {
  std::vector<Member> members;  ///< Never empty; their order is the coordinator order.
  std::vector<Consumer> consumers;
  Uuid fdbcli_zone;  ///< The member zone in which fdbcli runs.
  Host fdbcli_host;

  /// Keeps the document's order. Zones without "admin_ip" are this machine's, reached through
  /// `gate`.
  static Result<Topology> from_persisted(const PersistedTopology& persisted, HostGate gate);
  static Result<Topology> from_file(const Path& path, HostGate gate);

  /// A snapshot file, read and given every check of `from_persisted`, which needs no host: so a
  /// snapshot's own refusals, and its view, come on any machine.
  static Result<PersistedTopology> read_snapshot(const Path& path);
  static Result<> check(const PersistedTopology& persisted);

  /// The host of the fdbcli zone is not stored: it is the first member's of that zone.
  PersistedTopology to_persisted(Time generated_at) const;
  TopologyView view() const;
  static TopologyView view_of(const PersistedTopology& persisted);

  /// Writes a new snapshot file into `directory` and reads it back; gives its path. The directory
  /// is made private to this user, and one that is a link or another user's is refused.
  Result<Path> persist_in(const Path& directory, Clock& clock, HostGate gate) const;
};

/// Where the snapshots of registry-sourced runs go.
inline constexpr std::string_view SNAPSHOT_DIRECTORY = "/var/tmp/corveladm";

/// "fdb-tls-topology-20261221T142228Z.json"
std::string snapshot_name(Time at);

/// A member's address on the plaintext transport, "192.0.2.10:4500".
std::string plain_addr(Ipv4Addr address);
/// And on TLS, "192.0.2.10:4501:tls".
std::string tls_addr(Ipv4Addr address);
/// Every member's address in one form, in member order, joined by ",".
std::string coords(const std::vector<Member>& members, bool tls);

/// A cluster file with its one connection line pointed at `peers`: description and id are kept,
/// every other line too, and the text ends with one line feed.
Result<std::string> rewrite_coordinators(std::string_view content, std::string_view peers);

/// The id of a connection string "description:ID@coordinators"; it may be empty.
Result<std::string> cluster_id_of(std::string_view connection_string);

/// The paths of a `find -print0`'s output, in its order. A name that is not UTF-8, which could
/// not be given back to the zone as it stands, is an error.
Result<std::vector<std::string>> listed_paths(std::string_view output);

}  // namespace corveladm::fdb_tls_cutover
