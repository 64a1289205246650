// What the control plane must survive, and the failure domain of each compute node. The store
// keeps its own copy of the answers document's tolerance vocabulary, with the catch-all added, so
// that it does not depend on setup's resolver.
#pragma once

#include <string>

#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"

namespace corvel::store {

/// Wire and command-line names alike: "none", "one-node", "two-node".
enum class FaultTolerance { None, OneNode, TwoNode, Unknown };
CORVEL_DESCRIBED_ENUM(FaultTolerance);

/// One compute node's failure domain.
struct CnFaultDomainAssignment {
  Uuid server_uuid;
  std::string failure_domain;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::store
