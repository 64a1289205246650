// How many node losses the control plane must survive: one record, stored apart from the cluster
// settings. No record at all means that no policy has been declared.
#pragma once

#include "corvel-base/time.hpp"
#include "corvel-record/described.hpp"
#include "corveld-store/base/fault_tolerance.hpp"

namespace corvel::store {

struct ControlPlanePolicy {
  FaultTolerance fault_tolerance = FaultTolerance::None;
  Time updated_at;  ///< stamped by the control plane at each write
  bool operator==(const ControlPlanePolicy&) const = default;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::store
