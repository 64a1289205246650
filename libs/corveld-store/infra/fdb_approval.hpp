// The authorisations of FoundationDB and object-storage topology changes, and the small records
// of FoundationDB maintenance. An approval authorises one operation on one plan, once, before a
// hard expiry; a standing window lets the reconciler mint such approvals within a time box and a
// count budget. The checks here run under the store's write lock and change nothing when they
// refuse.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corveld-store/infra/zone_spec.hpp"

namespace corvel::store {

/// "dorva_grow" on the wire is "dorva-grow" on the command line.
enum class FdbTopologyOperation { Grow, Decommission, DorvaGrow, Unknown };
CORVEL_DESCRIBED_ENUM(FdbTopologyOperation);

enum class FdbApprovalMethod { Console, ClusterUi, Standing, Unknown };
CORVEL_DESCRIBED_ENUM(FdbApprovalMethod);

enum class FdbCutoverPhase { Quiesce, Activate, Unknown };
CORVEL_DESCRIBED_ENUM(FdbCutoverPhase);

struct FdbTopologyApproval {
  Uuid id;
  FdbTopologyOperation operation = FdbTopologyOperation::Unknown;
  std::string plan_hash;
  std::string approved_by;
  FdbApprovalMethod method = FdbApprovalMethod::Unknown;
  std::optional<Uuid> standing_authority;  ///< The window a standing approval was minted from.
  Time created_at;
  Time expires_at;
  std::optional<Time> consumed_at;
  std::optional<Uuid> consumed_by;
  CORVEL_DESCRIBED;

  /// Neither consumed nor past its expiry.
  bool is_alive(Time now) const;
};

/// At most one per operation: opening another replaces it.
struct FdbStandingApproval {
  Uuid id;
  FdbTopologyOperation operation = FdbTopologyOperation::Unknown;
  std::string opened_by;
  Time opened_at;
  Time expires_at;
  std::optional<uint64_t> remaining_count;  ///< Absent: bounded by time only.
  CORVEL_DESCRIBED;

  /// Takes one slot while `now` is before the window's end and a slot is left (a window without
  /// a count keeps it unchanged); false, unchanged, when there is none.
  bool take_slot(Time now);
};

struct FdbUpdateCandidate {
  Uuid image_uuid;
  std::optional<std::string> image_stamp;
  std::optional<InfraImageSource> image_source;
  uint32_t data_format_min_read = 0;
  CORVEL_DESCRIBED;

  /// Refuses a member whose on-disk format is older than the image can read.
  Result<> check_member(const Uuid& zone, uint32_t on_disk_version) const;
};

struct FdbZoneReprovisionResult {
  Uuid zone_uuid;
  Uuid image_uuid;  ///< The image the zone runs now.
  uint32_t on_disk_version = 0;
  bool reprovisioned = false;  ///< False when the zone already ran the candidate.
  CORVEL_DESCRIBED;
};

/// Consumes `approval` for `operation` on the plan of `plan_hash`: sets both consumption members,
/// or refuses one that is consumed, expired, or meant for another operation or plan.
Result<> consume_approval(FdbTopologyApproval& approval, FdbTopologyOperation operation,
                          std::string_view plan_hash, const Uuid& consumer, Time now);

/// Takes one slot of `window` and gives the approval minted from it, or refuses a window that has
/// ended, has no slot left, or is for another operation.
Result<FdbTopologyApproval> mint_from_standing(FdbStandingApproval& window,
                                               FdbTopologyOperation operation,
                                               std::string plan_hash, const Uuid& id, Time now,
                                               Time expires_at);

}  // namespace corvel::store
