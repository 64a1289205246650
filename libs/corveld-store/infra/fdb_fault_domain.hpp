// The control plane's verdict on whether the FoundationDB coordinators sit in enough distinct
// failure domains. It is computed there and only carried here; a verdict or a reason of a newer
// version reads as `Unknown`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/one_of.hpp"

namespace corvel::store {

/// One coordinator, joined from its zone to its compute node and on to the failure domain.
struct FdbCoordinatorPlacement {
  Uuid zone_id;
  Uuid host_cn_uuid;
  std::string failure_domain;
  CORVEL_DESCRIBED;
};

/// Why fault-domain HA could not be certified. `record::tag_of` gives its printed name.
struct FdbFaultDomainHaReason {
  struct FdbUnavailable {};
  struct DataUnhealthy {};
  struct CoordinatorQuorumUnavailable {};
  struct FewerThanThreeConfigured {};
  struct FewerThanThreeReachable {};
  struct InsufficientZoneFaultTolerance {};
  struct MissingCoordinatorAddress {};
  struct DuplicateCoordinatorAddress {
    std::string address;
    CORVEL_DESCRIBED;
  };
  struct CoordinatorProcessMissing {
    std::string address;
    CORVEL_DESCRIBED;
  };
  struct DuplicateProcessAddress {
    std::string address;
    CORVEL_DESCRIBED;
  };
  struct MissingOrInvalidLocality {
    std::string address;
    CORVEL_DESCRIBED;
  };
  struct DuplicateLocality {
    Uuid zone_id;
    CORVEL_DESCRIBED;
  };
  struct MissingOrInactiveFdbZone {
    Uuid zone_id;
    CORVEL_DESCRIBED;
  };
  struct MissingHostCn {
    Uuid zone_id;
    CORVEL_DESCRIBED;
  };
  struct DuplicateHostCn {
    Uuid host_cn_uuid;
    CORVEL_DESCRIBED;
  };
  struct ActiveClusterIntentUnavailable {};
  struct UntrustedOrUndeclaredDomain {
    Uuid host_cn_uuid;
    CORVEL_DESCRIBED;
  };
  struct FewerThanThreeDistinctDomains {};
  struct Unknown {};

  CORVEL_ONE_OF(FdbFaultDomainHaReason, FdbUnavailable, DataUnhealthy, CoordinatorQuorumUnavailable,
                FewerThanThreeConfigured, FewerThanThreeReachable, InsufficientZoneFaultTolerance,
                MissingCoordinatorAddress, DuplicateCoordinatorAddress, CoordinatorProcessMissing,
                DuplicateProcessAddress, MissingOrInvalidLocality, DuplicateLocality,
                MissingOrInactiveFdbZone, MissingHostCn, DuplicateHostCn,
                ActiveClusterIntentUnavailable, UntrustedOrUndeclaredDomain,
                FewerThanThreeDistinctDomains, Unknown);
};

struct FdbFaultDomainHaEvidence {
  struct Certified {
    std::vector<FdbCoordinatorPlacement> coordinators;
    uint32_t distinct_domains = 0;
    CORVEL_DESCRIBED;
  };
  struct Unverified {
    FdbFaultDomainHaReason reason;
    uint32_t coordinators_observed = 0;
    uint32_t coordinators_mapped = 0;  ///< Those that could be joined to a failure domain.
    uint32_t distinct_domains = 0;
    CORVEL_DESCRIBED;
  };
  struct Unknown {};

  CORVEL_ONE_OF(FdbFaultDomainHaEvidence, Certified, Unverified, Unknown);
};

}  // namespace corvel::store
