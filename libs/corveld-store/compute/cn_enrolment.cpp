/*
 * Decides what an agent's own reports may change on its node's record, and makes those changes.
 * Both checks only read the record and answer with a conflict; both apply functions edit it in
 * memory and refuse nothing, so the matching check has to pass first on the same record. Storing
 * the result is left to the caller.
 */
#include "corveld-store/compute/cn_enrolment.hpp"

#include "corveld-store/base/store_error.hpp"

namespace corvel::store {

Result<> check_kesh_announcement(const Cn& cn) {
  if (cn.state == CnState::Disabled) {
    return conflict("cn is disabled; operator must re-enable before it can enroll");
  }
  return {};
}

void apply_kesh_announcement(Cn& cn, std::string hostname, std::optional<Ipv4Addr> admin_ip,
                             record::Value sysinfo, Time now) {
  // Once setup has begun, a host name granted at approval survives later announcements.
  if (cn.state == CnState::AwaitingSetup) {
    cn.hostname = std::move(hostname);
    cn.admin_ip = admin_ip;
  }
  cn.sysinfo = std::move(sysinfo);
  cn.last_seen = now;
}

Result<> check_registration_refresh(const Cn& cn) {
  switch (cn.state) {
    case CnState::Approved:
      return {};
    case CnState::SettingUp:
      // A credential still pending has not left through `take_setup_bundle`, so this refresh
      // cannot be what completes the setup.
      if (cn.pending_credential) {
        return conflict(
            "cannot refresh a compute node whose setup credential has not been consumed");
      }
      return {};
    default:
      return conflict(
          "authenticated registration refresh requires approved or setting_up state, "
          "got {}",
          cn_state_name(cn.state));
  }
}

bool apply_registration_refresh(Cn& cn, CnRefresh refresh, Time now) {
  cn.hostname = std::move(refresh.hostname);
  cn.admin_ip = refresh.admin_ip;
  cn.sysinfo = std::move(refresh.sysinfo);
  cn.console_port = refresh.console_port;
  cn.console_key = refresh.console_key;
  cn.last_seen = now;
  // For a node setting up, the refresh itself is the completion; true tells the caller so.
  if (cn.state != CnState::SettingUp) return false;
  cn.state = CnState::Approved;
  if (!cn.approved_at) cn.approved_at = now;
  cn.last_setup_error.reset();
  cn.setup_deadline.reset();
  cn.setup_epoch.reset();
  return true;
}

}  // namespace corvel::store
