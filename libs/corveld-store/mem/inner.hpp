// The whole stored state, one struct per area, each held by pointer so that this header names no
// record: a family's file includes the areas it touches and nothing more. A map starts empty with
// keys of its own (hash.hpp); an ordered map is a `std::map`.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "corveld-store/mem/hash.hpp"

namespace corvel::store::mem {

struct ComputeArea;
struct NetworkArea;
struct TenancyArea;
struct BillingArea;
struct InfraArea;
struct SandboxArea;

struct Inner {
  explicit Inner(MapSeeds& seeds);
  Inner(Inner&&) noexcept;
  ~Inner();

  std::unique_ptr<ComputeArea> compute;
  std::unique_ptr<NetworkArea> network;
  std::unique_ptr<TenancyArea> tenancy;
  std::unique_ptr<BillingArea> billing;
  std::unique_ptr<InfraArea> infra;
  std::unique_ptr<SandboxArea> sandbox;

  /// 16 bytes of a fresh random uuid, replaced whenever compute nodes or the billing
  /// configuration change; empty until then.
  std::string revision_stamp;
  /// The `seq` of the next queued job; the first job gets 0.
  uint64_t job_queue_seq = 0;
  /// The `seq` of the last appended peer move; 0 before the first.
  uint64_t peer_move_seq = 0;
};

}  // namespace corvel::store::mem
