// The control plane's summary of one FoundationDB cluster, drawn from the document that the
// cluster's command-line client prints for `status json`. Its JSON form is that of the admin API's
// record of the same name, which reads back what `record::to_value` writes from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corveld-store/infra/fdb_fault_domain.hpp"

namespace corvel::store {

struct FdbCoordinatorStatus {
  std::string address;  ///< Empty when the document leaves it out.
  bool reachable = false;
  CORVEL_DESCRIBED;
};

struct FdbProcessStatus {
  std::string address;
  bool excluded = false;
  std::vector<std::string> roles;
  std::optional<Uuid> locality_zone_id;
  CORVEL_DESCRIBED;
};

struct FdbClientIssue {
  std::string name;
  std::string description;
  std::vector<std::string> addresses;
  CORVEL_DESCRIBED;
};

struct FdbClusterStatus {
  bool available = false;
  bool data_healthy = false;
  std::optional<FdbFaultDomainHaEvidence> fault_domain_ha;  ///< Only the control plane adds it.
  std::optional<std::string> redundancy_mode;
  uint32_t coordinators_total = 0;
  uint32_t coordinators_reachable = 0;
  std::vector<std::string> coordinator_addresses;  ///< The non-empty addresses of the details.
  std::vector<FdbCoordinatorStatus> coordinator_details;
  bool quorum_reachable = false;
  std::optional<std::string> connection_string;
  std::optional<int64_t> max_zone_failures_without_losing_availability;
  std::optional<int64_t> max_zone_failures_without_losing_data;
  std::optional<std::string> data_state;
  std::optional<uint64_t> min_replicas_remaining;
  bool data_moving = false;
  std::optional<std::string> recovery_state;
  uint32_t machines = 0;
  uint32_t processes = 0;
  std::vector<FdbProcessStatus> process_details;  ///< By process identifier.
  std::vector<std::string> excluded_servers;
  uint32_t client_count = 0;
  std::vector<FdbClientIssue> client_issues;
  CORVEL_DESCRIBED;

  /// Reads the part of a `status json` document that the summary needs. Every key may be missing;
  /// one that is present must hold its kind of value.
  static Result<FdbClusterStatus> from_status_json(std::string_view document);
};

}  // namespace corvel::store
