// An in-flight placement reservation: what one saga holds on one compute node for the instance it
// is placing, until it is released or the node is deleted. The next pick subtracts it from the
// node's free capacity.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corveld-store/compute/cn.hpp"
#include "corveld-store/compute/cn_capacity.hpp"

namespace corvel::store {

struct DeviceReservation {
  DeviceKind kind = DeviceKind::Gpu;
  std::string model;
  uint32_t count = 0;
  CORVEL_DESCRIBED;
};

struct CnReservation {
  Uuid server_uuid;
  Uuid saga_id;
  Uuid instance_id;
  /// Hundredths of a vCPU.
  uint32_t cpu_units = 0;
  uint64_t ram_mb = 0;
  /// Bytes on each pool, by the pool names of the node's capacity report.
  std::map<std::string, uint64_t> disk;
  std::vector<DeviceReservation> devices;
  Time created_at;
  Time expires_at;
  Uuid created_by_sec_id;
  uint64_t created_at_epoch = 0;
  CORVEL_DESCRIBED;
};

/// Capacity is reserved only on an approved node.
Result<> check_reservable(const Cn& cn);
/// A second reservation of one saga on one node.
Error reservation_exists(const Uuid& server_uuid, const Uuid& saga_id);

}  // namespace corvel::store
