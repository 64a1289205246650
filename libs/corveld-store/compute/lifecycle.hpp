// Where an instance stands in its life, the host brand it runs as, and which side of a migration
// an agent job runs on.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "corvel-record/described.hpp"
#include "corvel-record/one_of.hpp"

namespace corvel::store {

struct Image;

/// Only a failure carries data: its reason, which may be empty.
struct LifecycleState {
  struct Pending {};
  struct Provisioning {};
  struct Running {};
  struct Stopping {};
  struct Stopped {};
  struct Deleting {};
  struct Failed {
    std::string reason;
    CORVEL_DESCRIBED;
  };
  CORVEL_ONE_OF(LifecycleState, Pending, Provisioning, Running, Stopping, Stopped, Deleting,
                Failed);

  /// The wire name, and the reason of a failure.
  std::pair<std::string_view, std::optional<std::string>> wire_parts() const;
};

/// The states without their data, named alike: the filter of an instance list and the states a
/// lifecycle transition expects to leave.
enum class LifecycleStateKind {
  Pending,
  Provisioning,
  Running,
  Stopping,
  Stopped,
  Deleting,
  Failed
};
CORVEL_DESCRIBED_ENUM(LifecycleStateKind);

LifecycleStateKind kind_of(const LifecycleState& state);

enum class InstanceBrand { Kvm, Bhyve, Lx, MorlekMinimal, Brelix, NotApplicable };
CORVEL_DESCRIBED_ENUM(InstanceBrand);

/// The brand that an image's compatibility block names, compared exactly; anything else, or no
/// block, is `NotApplicable`.
InstanceBrand brand_from_image(const Image& image);

enum class MigrationJobRole { Source, Target };
CORVEL_DESCRIBED_ENUM(MigrationJobRole);

}  // namespace corvel::store
