// The part of a genesis zone's provisioning payload that every kind shares: one primary NIC on
// the plan's control network, a fresh zone uuid, a delegated dataset and a fixed CPU cap.
#pragma once

#include <cstdint>
#include <string>

#include "corvel-channel/types.hpp"
#include "corveladm/setup/plan.hpp"
#include "corveld-store/infra/zone_spec.hpp"

namespace corveladm::setup {

/// Draws a new zone uuid on every call; the kind's own metadata is the caller's to add.
store::InfraZoneSpec base_spec(const Plan& plan, store::InfraZoneKind kind, std::string alias,
                               const corvel::channel::ImageEntry& image, std::string ip,
                               uint64_t ram_gb, uint64_t quota_gb);

}  // namespace corveladm::setup
