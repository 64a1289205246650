// Carrying the admin console's secret from the identity service into the zones: rotate, prove that
// the service holds the secret, roll it out, prove that nothing moved meanwhile, and only then
// remove the recovery file. It may be cut off anywhere, and run again from that file.
#pragma once

#include "corveladm/context.hpp"
#include "corveladm/identity/rotation/console_rollout.hpp"
#include "corveladm/identity/rotation/recovery.hpp"

namespace corveladm::commands::sso {

class Delivery {
 public:
  static Result<Delivery> connect(Context& ctx, const Directory& directory, bool no_wait);

  const Path& rotations() const { return rotations_; }

  /// The plan, if a new rotation could be rolled out now.
  Result<RolloutPlan> preflight();

  struct Resumable {
    Recovery record;
    RolloutPlan plan;
  };

  /// Reads a recovery file, and checks that it is the console's and can be finished now.
  Result<Resumable> resumable(const Path& file);

  /// Each checks again what its caller checked before asking the operator, and reports the outcome.
  Result<> begin(const Recovery& record);
  Result<> resume(const Path& file);

 private:
  struct Attempt {
    const Recovery& record;
    const Path& file;
    bool fresh;  ///< No earlier run can have changed anything.
  };

  Delivery(Directory directory, RenewingCorveld corveld, Clock& clock, Path rotations,
           bool no_wait);

  Result<> deliver(const Attempt& attempt);
  Result<> run(const Attempt& attempt);
  Result<ClientView> read_client(const Attempt& attempt);
  Result<ClientView> rotate(const Attempt& attempt);
  Result<> deliver_rotated(const Attempt& attempt, const ClientView& client);
  Result<> confirm_current(const Recovery& record);
  Result<> ensure_current(const Recovery& record, uint64_t generation);

  Directory directory_;
  CorveldRollout rollout_;
  Clock& clock_;
  Path rotations_;
  bool no_wait_;
};

/// Which of the client's secrets this is, if any.
Result<identity::SecretMatchView> check_secret(Clock& clock, Directory& directory, Uuid realm,
                                               Uuid client, const Secret& secret);

}  // namespace corveladm::commands::sso
