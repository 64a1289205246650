/*
 * Moves a node's record through setup: approval, a single handover of the credential, then
 * completion or failure, with factory reset leading back to the start. The check functions only
 * read the record, and the functions that change state trust that their check has passed on the
 * same record. The epoch given at approval ties later reports to that attempt, so one from a
 * superseded attempt is refused. All edits are in memory, and the caller stores them.
 */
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
  // A retry after a failed setup keeps the first approval time, since `fail_setup` leaves it; a
  // factory reset clears it.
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
  // Cleared first, so that a missing or invalid stamp does not leave the one from an earlier
  // attempt.
  cn.setup_pi.reset();
  if (enrollment_pi && valid_pi_stamp(*enrollment_pi)) cn.setup_pi = enrollment_pi;
  cn.last_setup_error.reset();
  cn.setup_outcome.reset();
  cn.setup_progress.reset();
  // Saturates rather than wraps for a time near the end of what the clock can hold.
  cn.setup_deadline = deadline_after(now, CN_SETUP_SECONDS);
  cn.setup_epoch = epoch;
}

// Hands the credential out once: a second call finds none pending and gives nothing. The changed
// record has to be stored, or the next read would offer the credential again. Its absence is also
// what lets `check_registration_refresh` accept the node.
Result<std::optional<KeshSetupBundle>> take_setup_bundle(Cn& cn) {
  if (cn.state != CnState::SettingUp) return std::nullopt;
  // Tested before the credential, so a record without its keys is reported as an error even after
  // the handover.
  if (!cn.ticket_key_1 || !cn.ticket_key_2 || !cn.ticket_key_3) {
    return Error::of(StoreError{StoreError::Backend{"setting-up cn is missing its ticket keys"}});
  }
  if (!cn.pending_credential) return std::nullopt;
  KeshSetupBundle bundle{.credential = std::move(*cn.pending_credential),
                         .ticket_keys = {*cn.ticket_key_1, *cn.ticket_key_2, *cn.ticket_key_3}};
  // Moving the value out leaves the optional engaged, so without this reset the credential would
  // still count as pending.
  cn.pending_credential.reset();
  return bundle;
}

Result<> check_setup_completion(const Cn& cn, const Uuid& epoch) {
  if (cn.state != CnState::SettingUp) {
    return conflict("cn is not setting up; cannot complete setup");
  }
  // A record without an epoch matches no caller's epoch and is refused.
  if (cn.setup_epoch != epoch) {
    return conflict("stale setup epoch; a superseded attempt cannot complete this node");
  }
  return {};
}

// The bound API key and ticket keys stay, unlike after a failure.
void complete_setup(Cn& cn, Time now) {
  cn.state = CnState::Approved;
  cn.pending_credential.reset();
  cn.last_setup_error.reset();
  cn.setup_outcome.reset();
  cn.setup_progress.reset();
  cn.setup_deadline.reset();
  cn.setup_epoch.reset();
  if (!cn.approved_at) cn.approved_at = now;
  cn.last_seen = now;
}

Result<> check_setup_failure(const Cn& cn, const std::optional<Uuid>& epoch) {
  if (cn.state != CnState::SettingUp) return conflict("cn is not setting up; cannot fail setup");
  // Both sides are optional here, so a caller without an epoch matches only a record that has
  // none.
  if (cn.setup_epoch != epoch) {
    return conflict("stale setup epoch; a superseded attempt cannot fail this node");
  }
  return {};
}

// Withdraws what the approval granted for access, so the next attempt needs a new grant. The
// approval time and disk layout stay.
void fail_setup(Cn& cn, std::string error, Time now) {
  cn.state = CnState::AwaitingSetup;
  cn.bound_api_key_id.reset();
  cn.pending_credential.reset();
  cn.ticket_key_1.reset();
  cn.ticket_key_2.reset();
  cn.ticket_key_3.reset();
  cn.setup_outcome.reset();
  cn.setup_progress.reset();
  cn.setup_deadline.reset();
  cn.setup_epoch.reset();
  cn.last_setup_error = std::move(error);
  cn.last_seen = now;
}

Result<> check_setup_outcome(const Cn& cn) {
  if (cn.state != CnState::SettingUp) {
    return conflict("cn is not setting up; no setup outcome to record");
  }
  return {};
}

bool apply_setup_outcome(Cn& cn, SetupOutcome outcome, Time now) {
  // The first outcome stands; a repeated report changes nothing, not even `last_seen`.
  if (cn.setup_outcome) return false;
  // Reads `outcome` before the next line moves it away. The state stays setting up, because an
  // outcome is only a report and does not complete or fail the setup.
  cn.setup_progress = outcome.succeeded ? "install complete" : "install failed";
  cn.setup_outcome = std::move(outcome);
  cn.last_seen = now;
  return true;
}

Result<> check_factory_reset(const Cn& cn) {
  if (cn.state != CnState::Approved && cn.state != CnState::Disabled) {
    return conflict("cn is {}; only an approved or disabled node can be factory reset",
                    cn_state_name(cn.state));
  }
  return {};
}

// Goes further than `fail_setup`: the approval time, disk layout, claim code, platform image stamp
// and poll token go too. The reason is kept in `last_setup_error`, and the host name and sysinfo
// remain.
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
  // The token must never lead to the node again, not after a later approval either; the token
  // index files each record's own token and no empty one, so the text goes.
  cn.poll_token.clear();
}

}  // namespace corvel::store
