// Which declared machines take the seats of a service, and what the database makes of them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/uuid.hpp"
#include "corvel-config-core/answers/answers.hpp"
#include "corvel-config-core/plan/services.hpp"

namespace corvel::config {

/// Up to `seats` of the nodes that are eligible for `role`, taken in the order of their ids and in
/// turn from each failure domain. Nodes without a domain come last.
std::vector<SeatProposal> propose_seats(const std::vector<NodeSection>& nodes, Eligibility role,
                                        size_t seats);

/// Whether the proposal has too few seats or spans too few domains: a legal, labelled state.
bool is_below_policy(const std::vector<SeatProposal>& proposal, size_t seats,
                     const std::optional<SpreadPolicy>& spread);

/// The strongest mechanism that the tolerance asks for and the seats can carry.
FdbMechanism fdb_mechanism(FaultTolerance tolerance, uint32_t seats);

/// The failure domain of every node that has one and a usable server UUID.
std::map<Uuid, std::string> approved_cn_fault_domains(const std::vector<NodeSection>& nodes);

}  // namespace corvel::config
