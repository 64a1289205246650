// Waiting out a long control-plane operation that setup started: the founder pivot's grow,
// provisioning, teardown and decommission. The wait shows each state change, rides out a
// control plane that is briefly unreachable, and outlives the operator's access token.
#pragma once

#include <chrono>
#include <iosfwd>
#include <string_view>

#include "corvel-admin-client/types/control.hpp"
#include "corvel-base/clock.hpp"
#include "corveladm/names.hpp"
#include "corveladm/session/renewal.hpp"

namespace corveladm::setup {

inline constexpr std::chrono::seconds OPERATION_WAIT_LIMIT{1200};
inline constexpr std::chrono::seconds OPERATION_POLL_PAUSE{2};

/// What the wait asks of the control plane.
class OperationSource {
 public:
  virtual ~OperationSource() = default;
  virtual Result<admin::OperationState> state(const Uuid& operation) = 0;
  /// Goes on with a fresh operator token; false when it is the one the last renewal gave.
  virtual Result<bool> renew() = 0;
};

/// The admin API, renewing from the operator's stored session. The caller's client is copied:
/// a renewal lives only as long as this source.
class AdminOperationSource final : public OperationSource {
 public:
  explicit AdminOperationSource(Client client) : client_(std::move(client)) {}
  Result<admin::OperationState> state(const Uuid& operation) override;
  Result<bool> renew() override { return client_.renew(); }

 private:
  RenewingClient client_;
};

/// Returns once the operation has succeeded; every other end, and a wait past the limit, is an
/// error that names `label` and the command that shows the operation. The operation itself is
/// never cancelled.
Result<> await_pivot_operation(OperationSource& source, const Uuid& operation,
                               std::string_view label, Clock& clock, std::ostream& out);
Result<> await_pivot_operation(const Client& client, const Uuid& operation, std::string_view label);

}  // namespace corveladm::setup
