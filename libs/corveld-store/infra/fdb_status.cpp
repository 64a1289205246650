/*
 * Reduces FoundationDB's `status json` document to the flat `FdbClusterStatus`. `from_status_json`
 * first reads the document into the `Raw` structs, which mirror its nesting, and `summed_up` then
 * moves the values out, counts coordinators, machines and processes, and drops entries that lack
 * what is needed. Errors can arise only in the reading step; the summing step leaves gaps empty
 * instead of failing. The record tables in the middle serve both ends: the first group describes
 * the input, the second the summary that is passed on.
 */
#include "corveld-store/infra/fdb_status.hpp"

#include <map>

#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"
#include "corvel-record/value.hpp"

namespace corvel::store {
namespace status_document {

// The part of the `status json` document that is read. Every key may be missing and then takes
// its member's initialiser; a key that is there must hold its kind of value. The raw records live
// only between reading and summing up.

struct RawCoordinator {
  std::optional<std::string> address;
  // A missing key reads as not reachable, so a gap in the document never makes the cluster look
  // better than reported. The other health flags here start at false for the same reason.
  bool reachable = false;
  CORVEL_DESCRIBED;
};

struct RawClientCoordinators {
  std::vector<RawCoordinator> coordinators;
  bool quorum_reachable = false;
  CORVEL_DESCRIBED;
};

struct RawDatabaseStatus {
  bool available = false;
  CORVEL_DESCRIBED;
};

struct RawClient {
  RawClientCoordinators coordinators;
  RawDatabaseStatus database_status;
  CORVEL_DESCRIBED;
};

// An entry may exclude by locality and then has no address; `summed_up` skips it.
struct RawExcludedServer {
  std::optional<std::string> address;
  CORVEL_DESCRIBED;
};

struct RawConfiguration {
  std::vector<RawExcludedServer> excluded_servers;
  std::optional<std::string> redundancy_mode;
  CORVEL_DESCRIBED;
};

struct RawFaultTolerance {
  // Signed, because a degraded cluster reports negative numbers. The optional keeps "not reported"
  // apart from 0, which means that no zone may fail.
  std::optional<int64_t> max_zone_failures_without_losing_availability;
  std::optional<int64_t> max_zone_failures_without_losing_data;
  CORVEL_DESCRIBED;
};

struct RawRecoveryState {
  std::optional<std::string> name;
  CORVEL_DESCRIBED;
};

struct RawDataState {
  std::optional<std::string> name;
  bool healthy = false;
  std::optional<uint64_t> min_replicas_remaining;
  CORVEL_DESCRIBED;
};

struct RawMovingData {
  // Any value above 0 turns into `data_moving`; a missing key therefore reads as no movement.
  uint64_t in_flight_bytes = 0;
  CORVEL_DESCRIBED;
};

struct RawData {
  RawDataState state;
  RawMovingData moving_data;
  CORVEL_DESCRIBED;
};

struct RawLocality {
  // Kept as text rather than as a `Uuid`, so that a malformed zone does not fail the reading of
  // the whole document. `summed_up` parses it.
  std::optional<std::string> zoneid;
  CORVEL_DESCRIBED;
};

struct RawRole {
  std::optional<std::string> role;
  CORVEL_DESCRIBED;
};

struct RawProcess {
  std::optional<std::string> address;
  bool excluded = false;
  RawLocality locality;
  std::vector<RawRole> roles;
  CORVEL_DESCRIBED;
};

struct RawClients {
  uint32_t count = 0;
  CORVEL_DESCRIBED;
};

struct RawIssue {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::vector<std::string> addresses;
  CORVEL_DESCRIBED;
};

// Messages of every kind are read into this shape, but only those named "client_issues" are used
// later.
struct RawMessage {
  std::optional<std::string> name;
  std::vector<RawIssue> issues;
  CORVEL_DESCRIBED;
};

struct RawCluster {
  std::optional<std::string> connection_string;
  RawConfiguration configuration;
  RawFaultTolerance fault_tolerance;
  RawRecoveryState recovery_state;
  RawData data;
  // The generic value type accepts whatever a machine entry contains, so its layout is of no
  // concern here.
  std::map<std::string, record::Value> machines;  ///< Only the keys count.
  // The ordered map is what yields the ascending process-id order promised for `process_details`;
  // a hash map would break that.
  std::map<std::string, RawProcess> processes;    ///< By process identifier.
  RawClients clients;
  std::vector<RawMessage> messages;
  CORVEL_DESCRIBED;
};

// The two halves of the document: `client` is the view of the client that asked, with its reach to
// the coordinators, and `cluster` is what the cluster says about itself.
struct RawStatus {
  RawClient client;
  RawCluster cluster;
  CORVEL_DESCRIBED;
};

// Members that are not `std::optional` are marked `defaulted` so that their keys may be missing;
// the optional ones need no mark. A new plain member needs it too, or a document without that key
// would no longer be accepted.
CORVEL_RECORD(RawCoordinator, FIELD(address), FIELD(reachable).defaulted());
CORVEL_RECORD(RawClientCoordinators, FIELD(coordinators).defaulted(),
              FIELD(quorum_reachable).defaulted());
CORVEL_RECORD(RawDatabaseStatus, FIELD(available).defaulted());
CORVEL_RECORD(RawClient, FIELD(coordinators).defaulted(), FIELD(database_status).defaulted());
CORVEL_RECORD(RawExcludedServer, FIELD(address));
CORVEL_RECORD(RawConfiguration, FIELD(excluded_servers).defaulted(), FIELD(redundancy_mode));
CORVEL_RECORD(RawFaultTolerance, FIELD(max_zone_failures_without_losing_availability),
              FIELD(max_zone_failures_without_losing_data));
CORVEL_RECORD(RawRecoveryState, FIELD(name));
CORVEL_RECORD(RawDataState, FIELD(name), FIELD(healthy).defaulted(), FIELD(min_replicas_remaining));
CORVEL_RECORD(RawMovingData, FIELD(in_flight_bytes).defaulted());
CORVEL_RECORD(RawData, FIELD(state).defaulted(), FIELD(moving_data).defaulted());
CORVEL_RECORD(RawLocality, FIELD(zoneid));
CORVEL_RECORD(RawRole, FIELD(role));
CORVEL_RECORD(RawProcess, FIELD(address), FIELD(excluded).defaulted(), FIELD(locality).defaulted(),
              FIELD(roles).defaulted());
CORVEL_RECORD(RawClients, FIELD(count).defaulted());
CORVEL_RECORD(RawIssue, FIELD(name), FIELD(description), FIELD(addresses).defaulted());
CORVEL_RECORD(RawMessage, FIELD(name), FIELD(issues).defaulted());
CORVEL_RECORD(RawCluster, FIELD(connection_string), FIELD(configuration).defaulted(),
              FIELD(fault_tolerance).defaulted(), FIELD(recovery_state).defaulted(),
              FIELD(data).defaulted(), FIELD(machines).defaulted(), FIELD(processes).defaulted(),
              FIELD(clients).defaulted(), FIELD(messages).defaulted());
CORVEL_RECORD(RawStatus, FIELD(client).defaulted(), FIELD(cluster).defaulted());

}  // namespace status_document

// The address stays a plain string here, with empty standing for missing, whereas the raw record
// uses an optional. Code that goes through the details has to expect empty addresses.
CORVEL_RECORD(FdbCoordinatorStatus, doc("One coordinator in `coordinator_details`."),
              FIELD(address).defaulted().schema_default().doc(
                  "Network address (`ip:port`); empty when the source document omits it."),
              FIELD(reachable).defaulted().schema_default().doc(
                  "Whether the client can reach this coordinator."));

// `excluded` and the role list belong together when judging a drain: the flag alone says only that
// the process should be emptied, not that it has been.
CORVEL_RECORD(
    FdbProcessStatus, doc("One process in `process_details`."),
    FIELD(address).defaulted().schema_default().doc(
        "Network address (`ip:port`); empty when the source document omits it (a process the "
        "cluster knows of but cannot describe)."),
    FIELD(excluded).defaulted().schema_default().doc(
        "The process is on the exclusion list (`cluster.processes.<id>.excluded`)."),
    FIELD(roles).defaulted().schema_default().doc(
        "Role names the process serves now (`roles[].role`): `storage`, `log`, `coordinator`, "
        "and so on. An excluded process has drained once data movement is idle and no roles "
        "remain here."),
    FIELD(locality_zone_id)
        .omit_empty()
        .doc("The locality zone UUID (`cluster.processes.<id>.locality.zoneid`). A missing or "
             "malformed source value leaves the record without one instead of rejecting the "
             "whole status."));

CORVEL_RECORD(
    FdbClientIssue, doc("One entry of [`FdbClusterStatus::client_issues`]."),
    FIELD(name).defaulted().schema_default().doc(
        "The issue's name as the cluster reports it, such as "
        "`incorrect_cluster_file_contents`."),
    FIELD(description).defaulted().schema_default().doc("The cluster's description of the issue."),
    FIELD(addresses).defaulted().schema_default().doc(
        "The affected clients' `ip:port` addresses."));

// `fault_domain_ha` is the one field here without a source in the document: `summed_up` leaves it
// unset, and it is omitted from the output while empty. Fields backed by an optional stay absent
// when the document does not report them, so a reader can tell that from zero or false.
CORVEL_RECORD(
    FdbClusterStatus,
    FIELD(available).doc("The database is available for transactions "
                         "(`client.database_status.available`)."),
    FIELD(data_healthy)
        .doc("Data is fully replicated, with no heal or rebalance outstanding "
             "(`cluster.data.state.healthy`)."),
    FIELD(fault_domain_ha).omit_empty(),
    FIELD(redundancy_mode)
        .doc("The redundancy mode in effect (`cluster.configuration.redundancy_mode`): `single`, "
             "`double`, `triple`, and so on."),
    FIELD(coordinators_total)
        .format("uint32")
        .doc("The number of coordinators the client knows about (`client.coordinators`)."),
    FIELD(coordinators_reachable)
        .format("uint32")
        .doc("How many of those coordinators the client can reach now."),
    FIELD(coordinator_addresses).defaulted().schema_default(),
    FIELD(coordinator_details)
        .defaulted()
        .schema_default()
        .doc("One entry for every coordinator of the source document, in source order "
             "(`client.coordinators.coordinators`), each keeping its reachability. A coordinator "
             "whose address the source omits stays in the list with an empty address."),
    FIELD(quorum_reachable)
        .doc("A quorum of coordinators is reachable, so the cluster can stay available "
             "(`client.coordinators.quorum_reachable`)."),
    FIELD(connection_string)
        .defaulted()
        .doc("The cluster's connection string. Anything that renders a consumer's cluster file "
             "after genesis takes it from here, never from recorded install-time inputs."),
    FIELD(max_zone_failures_without_losing_availability)
        .format("int64")
        .doc("Zone failures the cluster can absorb without losing availability "
             "(`cluster.fault_tolerance`). There is one `fdbserver` per zone, so a zone is a "
             "node. Negative when the cluster is already degraded."),
    FIELD(max_zone_failures_without_losing_data)
        .format("int64")
        .doc("Zone failures the cluster can absorb without losing data."),
    FIELD(data_state)
        .doc("The data-distribution state name, such as `healthy`, `healing` or "
             "`healthy_rebalancing` (`cluster.data.state.name`)."),
    FIELD(min_replicas_remaining)
        .format("uint64")
        .doc("Replicas remaining for the least-replicated shard "
             "(`cluster.data.state.min_replicas_remaining`)."),
    FIELD(data_moving)
        .doc("A rebalance or heal is still moving data "
             "(`cluster.data.moving_data.in_flight_bytes` above 0)."),
    FIELD(recovery_state)
        .doc("The recovery phase (`cluster.recovery_state.name`), such as `fully_recovered` or "
             "`accepting_commits`."),
    FIELD(machines).format("uint32").doc("Live machine count (`cluster.machines`)."),
    FIELD(processes).format("uint32").doc("Live process count (`cluster.processes`)."),
    FIELD(process_details)
        .defaulted()
        .schema_default()
        .doc("One entry per process of `cluster.processes`, in ascending process-id order: "
             "address, exclusion flag and role names."),
    FIELD(excluded_servers)
        .defaulted()
        .schema_default()
        .doc("The addresses in `cluster.configuration.excluded_servers[].address`: the durable "
             "exclusion list. Entries excluded by locality rather than by address do not "
             "appear."),
    FIELD(client_count)
        .defaulted()
        .schema_default()
        .format("uint32")
        .doc("Connected clients (`cluster.clients.count`)."),
    FIELD(client_issues)
        .defaulted()
        .schema_default()
        .doc("Client-side problems the cluster reports "
             "(`cluster.messages[name=client_issues].issues[]`). Empty on a clean cluster."));

namespace {

// Takes the raw status by value because it moves strings and lists out of it; `raw` is used up
// when the function returns.
FdbClusterStatus summed_up(status_document::RawStatus raw) {
  // Designated initialisers must follow the declaration order of the struct, so a new member has
  // to go in at its proper place. The coordinator counts and the lists are not set here; the loops
  // below fill them.
  FdbClusterStatus status{
      .available = raw.client.database_status.available,
      .data_healthy = raw.cluster.data.state.healthy,
      .redundancy_mode = std::move(raw.cluster.configuration.redundancy_mode),
      .quorum_reachable = raw.client.coordinators.quorum_reachable,
      .connection_string = std::move(raw.cluster.connection_string),
      .max_zone_failures_without_losing_availability =
          raw.cluster.fault_tolerance.max_zone_failures_without_losing_availability,
      .max_zone_failures_without_losing_data =
          raw.cluster.fault_tolerance.max_zone_failures_without_losing_data,
      .data_state = std::move(raw.cluster.data.state.name),
      .min_replicas_remaining = raw.cluster.data.state.min_replicas_remaining,
      .data_moving = raw.cluster.data.moving_data.in_flight_bytes != 0,
      .recovery_state = std::move(raw.cluster.recovery_state.name),
      .machines = static_cast<uint32_t>(raw.cluster.machines.size()),
      .processes = static_cast<uint32_t>(raw.cluster.processes.size()),
      .client_count = raw.cluster.clients.count,
  };

  // Every coordinator gets a detail entry and counts towards the total, while the plain address
  // list takes only those with an address. For one reachable coordinator with an address and one
  // unreachable without, the result is total 2, reachable 1, two details and one address.
  for (auto& coordinator : raw.client.coordinators.coordinators) {
    // The reference points into the vector and holds only until the next `emplace_back`, so it
    // must not be kept beyond this iteration.
    auto& detail = status.coordinator_details.emplace_back(
        FdbCoordinatorStatus{.address = std::move(coordinator.address).value_or(""),
                             .reachable = coordinator.reachable});
    status.coordinators_total++;
    if (detail.reachable) status.coordinators_reachable++;
    // The address is copied because the detail entry keeps its own. Leaving out empty ones matters
    // to `member_address`, which parses each address in this list and would fail on an empty text.
    if (!detail.address.empty()) status.coordinator_addresses.push_back(detail.address);
  }

  // The process id only sets the order and is not carried into the summary.
  for (auto& [_, process] : raw.cluster.processes) {
    FdbProcessStatus detail{.address = std::move(process.address).value_or(""),
                            .excluded = process.excluded};
    for (auto& role : process.roles) {
      // Roles without a name are dropped, so an empty list means that no named role was reported.
      if (role.role) detail.roles.push_back(std::move(*role.role));
    }
    if (const auto& zone = process.locality.zoneid) {
      // A zone that is missing or does not parse leaves the member empty and the process stays in
      // the list. `member_address` then cannot match it by zone and falls back to the
      // coordinators' transport.
      if (auto uuid = Uuid::parse(*zone)) detail.locality_zone_id = *uuid;
    }
    status.process_details.push_back(std::move(detail));
  }

  for (auto& server : raw.cluster.configuration.excluded_servers) {
    // This list comes from the configuration and not from the processes, so it can name an address
    // for which no process is reported.
    if (server.address) status.excluded_servers.push_back(std::move(*server.address));
  }

  for (auto& message : raw.cluster.messages) {
    // A message without a name compares unequal to the text and is skipped as well. Should several
    // messages bear this name, their issues are gathered into one list.
    if (message.name != "client_issues") continue;
    for (auto& issue : message.issues) {
      status.client_issues.push_back({.name = std::move(issue.name).value_or(""),
                                      .description = std::move(issue.description).value_or(""),
                                      .addresses = std::move(issue.addresses)});
    }
  }
  return status;
}

}  // namespace

Result<FdbClusterStatus> FdbClusterStatus::from_status_json(std::string_view document) {
  // `TRY` hands a reading error straight to the caller, for instance when a key holds the wrong
  // kind of value; no partial status is returned.
  return summed_up(TRY(record::from_json<status_document::RawStatus>(document)));
}

}  // namespace corvel::store
