// From the service policies of a new data center to their mechanisms. Each plan is absent when the
// answers do not ask for the service.
#pragma once

#include <cstdint>
#include <optional>

#include "corvel-config-core/answers/answers.hpp"
#include "corvel-config-core/finding.hpp"
#include "corvel-config-core/plan/dns.hpp"
#include "corvel-config-core/plan/services.hpp"

namespace corvel::config {

/// Absent unless the policy declares its seats.
std::optional<ControlPlanePlan> control_plane_plan(const Answers& answers);

/// `founder` is the position of this machine's node section, if one matched.
std::optional<DorvaPlan> dorva_plan(const Answers& answers, std::optional<size_t> founder,
                                    Findings& findings);

std::optional<BooterPlan> booter_plan(const Answers& answers);

/// Absent unless the `dns` section has a domain.
std::optional<DnsPlan> dns_plan(const Answers& answers, Findings& findings);

ZoneSizes zone_sizes(const DatacenterDefinition& datacenter, std::optional<uint64_t> memory_mib);

}  // namespace corvel::config
