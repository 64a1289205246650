// What the realizers of a network resource (compute nodes' agents, edge clusters) report: one row
// per realizer, and the view that rolls a resource's rows up. The view is computed at each read
// and never stored, so it cannot drift from the rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/one_of.hpp"

namespace corvel::store {

/// Open to more values in later versions: code that branches on it keeps a default branch.
enum class RealizationStatus { Accepted, Applied, Failed };
CORVEL_DESCRIBED_ENUM(RealizationStatus);

struct RealizerId {
  struct Cn {
    Uuid id;
    CORVEL_DESCRIBED;
  };
  struct EdgeCluster {
    Uuid id;
    CORVEL_DESCRIBED;
  };
  CORVEL_ONE_OF(RealizerId, Cn, EdgeCluster);

  /// "cn" or "edge_cluster".
  std::string_view kind_tag() const;
  const Uuid& id() const;
};

struct Realization {
  RealizerId realizer;
  uint64_t generation = 0;
  RealizationStatus status = RealizationStatus::Accepted;
  Time last_reported_at;
  std::optional<std::string> message;
  CORVEL_DESCRIBED;
};

struct RealizedNetworkState {
  uint64_t desired_generation = 0;
  std::optional<uint64_t> applied_generation;
  std::vector<Realization> realizations;
  CORVEL_DESCRIBED;

  /// The rows sorted by realizer kind and id (stably), under the highest applied generation.
  static RealizedNetworkState from_rows(uint64_t desired_generation, std::vector<Realization> rows);
};

/// Whether a realizer may report `generation` for `resource` over the row it reported before
/// (none for a first report): refused with a conflict when the row is further on.
Result<> check_realization_report(const Realization* stored, std::string_view resource_kind,
                                  const Uuid& resource_id, uint64_t generation);

/// The greater of `running` and the generations of the applied rows.
std::optional<uint64_t> applied_generation(std::optional<uint64_t> running,
                                           const std::vector<Realization>& rows);

}  // namespace corvel::store
