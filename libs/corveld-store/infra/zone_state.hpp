// Where an infra zone stands in its lifecycle, and how it came to exist. In both, `Unknown` is what
// the value of a newer version reads as; it is never written as a new value.
#pragma once

#include "corvel-record/described.hpp"

namespace corvel::store {

/// States run forward only. The last two are reached by decommission, never by registration.
enum class InfraZoneState {
  Provisioning,
  Active,
  Retiring,
  Destroyed,
  Unknown,
};
CORVEL_DESCRIBED_ENUM(InfraZoneState);

/// A `Genesis` zone was made by data-center setup and registers itself.
enum class InfraZoneProvenance {
  Genesis,
  ControlPlane,
  Unknown,
};
CORVEL_DESCRIBED_ENUM(InfraZoneProvenance);

}  // namespace corvel::store
