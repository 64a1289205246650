// The two operator windows that bound unattended admission. A window admits while the time is
// before `expires_at` and, when it has a count, while the count is above zero; each admission
// under a count lowers it by one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "corvel-base/time.hpp"
#include "corvel-record/described.hpp"

namespace corvel::store {

/// While open, new pending registrations are approved without an operator.
struct AutoApproveWindow {
  Time opened_at;
  Time expires_at;
  /// None: bounded by time alone.
  std::optional<uint64_t> remaining_count;
  std::string opened_by;
  CORVEL_DESCRIBED;
};

/// While open and the boot policy does not auto-enrol, an unknown node may create a record that
/// awaits setup; it never authorises the setup itself.
struct KeshEnrollWindow {
  Time opened_at;
  Time expires_at;
  std::optional<uint64_t> remaining_count;
  std::string opened_by;
  CORVEL_DESCRIBED;
};

/// What a new node's registration takes of the auto-approve window: whether it is approved, and
/// the window as it stands afterwards (none once it has expired or is spent).
struct AutoApproval {
  bool approved = false;
  std::optional<AutoApproveWindow> window;
};
AutoApproval take_auto_approval(const std::optional<AutoApproveWindow>& window, Time now);

/// What an unknown node's announcement takes of the kesh enrolment window, by the same rule.
struct KeshAdmission {
  bool admitted = false;
  std::optional<KeshEnrollWindow> window;
};
KeshAdmission take_kesh_admission(const std::optional<KeshEnrollWindow>& window, Time now);

}  // namespace corvel::store
