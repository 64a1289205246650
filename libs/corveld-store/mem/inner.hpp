// The whole stored state, one struct per area, each held by pointer so that this header names no
// record: a family's file includes the areas it touches and nothing more. A map starts empty with
// keys of its own (core/hash.hpp); an ordered map is a `std::map`.
//
// `Inner` copies deeply and compares by value, area by area; an area is a plain struct whose copy
// and `==` are defaulted, so a field added to it is copied and compared with no further code. Two
// states compare only when one is a copy of the other (their hash maps share their keys).
#pragma once

#include <memory>
#include <string>

#include "corvel-base/result.hpp"
#include "corveld-store/mem/core/hash.hpp"

namespace corvel::store::mem {

struct BaseArea;
struct InfraArea;
struct StorageArea;
struct NetArea;
struct ComputeArea;
struct ServicesArea;
struct TenancyArea;
struct LedgerArea;
struct SandboxArea;
struct ControlArea;

struct Inner {
  explicit Inner(MapSeeds& seeds);
  Inner(const Inner& other);
  Inner& operator=(const Inner& other);
  Inner(Inner&&) noexcept;
  Inner& operator=(Inner&&) noexcept;
  ~Inner();

  bool operator==(const Inner& other) const;
  /// Every area's tables' `check`, then the maps that no table keeps (`check_derived_maps`).
  Result<> check() const;

  std::unique_ptr<BaseArea> base;
  std::unique_ptr<InfraArea> infra;
  std::unique_ptr<StorageArea> storage;
  std::unique_ptr<NetArea> net;
  std::unique_ptr<ComputeArea> compute;
  std::unique_ptr<ServicesArea> services;
  std::unique_ptr<TenancyArea> tenancy;
  std::unique_ptr<LedgerArea> ledger;
  std::unique_ptr<SandboxArea> sandbox;
  std::unique_ptr<ControlArea> control;

  /// 16 bytes of a fresh random uuid, replaced whenever compute nodes or the billing
  /// configuration change; empty until then. It is the store's, not an area's.
  std::string revision_stamp;
};

}  // namespace corvel::store::mem
