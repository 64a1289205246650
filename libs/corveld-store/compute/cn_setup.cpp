#include "corveld-store/compute/cn_setup.hpp"

#include "corveld-store/base/store_error.hpp"
#include "corveld-store/compute/platform_image.hpp"

namespace corvel::store {

Result<> check_setup_approval(const Cn& cn) {
  if (cn.state != CnState::AwaitingSetup) {
    return conflict("cn is not awaiting setup; cannot approve for setup");
  }
  return {};
}

void approve_for_setup(Cn& cn, CnSetupGrant grant, const std::optional<std::string>& enrollment_pi,
                       Time now, const Uuid& epoch) {
  cn.state = CnState::SettingUp;
  if (!cn.approved_at) cn.approved_at = now;
  cn.claim_code.reset();
  cn.claim_code_expires_at.reset();
  cn.bound_api_key_id = grant.api_key_id;
  cn.pending_credential = std::move(grant.credential);
  cn.ticket_key_1 = grant.key_1;
  cn.ticket_key_2 = grant.key_2;
  cn.ticket_key_3 = grant.key_3;
  cn.disk_layout = std::move(grant.disk_layout);
  if (grant.hostname) cn.hostname = std::move(*grant.hostname);
  cn.setup_pi.reset();
  if (enrollment_pi && valid_pi_stamp(*enrollment_pi)) cn.setup_pi = enrollment_pi;
  cn.last_setup_error.reset();
  cn.setup_outcome.reset();
  cn.setup_progress.reset();
  // Saturates rather than wraps for a time near the end of what the clock can hold.
  cn.setup_deadline = deadline_after(now, CN_SETUP_SECONDS);
  cn.setup_epoch = epoch;
}

Result<> check_factory_reset(const Cn& cn) {
  if (cn.state != CnState::Approved && cn.state != CnState::Disabled) {
    return conflict("cn is {}; only an approved or disabled node can be factory reset",
                    cn_state_name(cn.state));
  }
  return {};
}

void factory_reset(Cn& cn, std::string reason, Time now) {
  cn.state = CnState::AwaitingSetup;
  cn.bound_api_key_id.reset();
  cn.pending_credential.reset();
  cn.ticket_key_1.reset();
  cn.ticket_key_2.reset();
  cn.ticket_key_3.reset();
  cn.claim_code.reset();
  cn.claim_code_expires_at.reset();
  cn.setup_pi.reset();
  cn.disk_layout.reset();
  cn.approved_at.reset();
  cn.last_setup_error = std::move(reason);
  cn.setup_outcome.reset();
  cn.setup_progress.reset();
  cn.setup_deadline.reset();
  cn.setup_epoch.reset();
  cn.last_seen = now;
  // The token must no longer lead to the node; the token index files no empty token.
  cn.poll_token.clear();
}

}  // namespace corvel::store
