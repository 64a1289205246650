// The control plane's side of a console secret rollout: an operation that writes the secret into
// every corveld zone and restarts the console in each.
#pragma once

#include "corvel-admin-client/types/control.hpp"
#include "corvel-admin-client/types/core.hpp"
#include "corvel-base/clock.hpp"
#include "corvel-base/secret.hpp"
#include "corveladm/identity/renewing.hpp"

namespace corveladm::commands::sso {

using RolloutPlan = admin::ConsoleSecretRolloutPlan;

class ConsoleRollout {
 public:
  virtual ~ConsoleRollout() = default;

  /// Changes nothing.
  virtual Result<RolloutPlan> plan() = 0;

  /// Gives the operation's id.
  virtual Result<Uuid> start(const Secret& secret, uint64_t generation) = 0;

  /// Gives nothing when the control plane has no such operation.
  virtual Result<std::optional<admin::OperationDetail>> operation(Uuid id) = 0;
};

class CorveldRollout final : public ConsoleRollout {
 public:
  CorveldRollout(RenewingCorveld corveld, Clock& clock)
      : corveld_(std::move(corveld)), clock_(clock) {}

  Result<RolloutPlan> plan() override;
  Result<Uuid> start(const Secret& secret, uint64_t generation) override;

  /// Rides out three minutes in which the control plane cannot be reached.
  Result<std::optional<admin::OperationDetail>> operation(Uuid id) override;

 private:
  RenewingCorveld corveld_;
  Clock& clock_;
};

/// Fails with the control plane's reasons unless a rollout may start.
Result<> deliverable(const RolloutPlan& plan);

std::vector<std::string> aliases(const RolloutPlan& plan);

}  // namespace corveladm::commands::sso
