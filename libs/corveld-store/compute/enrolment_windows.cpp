#include "corveld-store/compute/enrolment_windows.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

#define OPENED_BY                                                                               \
  "The operator who opened the window, as free text captured from the authenticated principal " \
  "when the window was opened."

CORVEL_RECORD(
    AutoApproveWindow,
    doc("The auto-approve window. While it is open, new CN registrations in the state `pending` "
        "are promoted to `approved` without operator action. It is bounded both by wall time "
        "(`expires_at`) and by a remaining-count budget, so that an operator cannot leave it "
        "open forever by accident."),
    FIELD(opened_at), FIELD(expires_at),
    FIELD(remaining_count)
        .doc("How many more registrations the window auto-approves before it closes. Absent or "
             "null means an unlimited count: the window is bounded by time only."),
    FIELD(opened_by).doc(OPENED_BY));

CORVEL_RECORD(
    KeshEnrollWindow,
    doc("The strict-mode enrolment window of the node agent `kesh`. The default boot policy "
        "trusts reachability of the admin DHCP segment and does not consult it; when the boot "
        "policy's `auto_enroll` is off, an open window lets a node that the control plane does "
        "not know create a CN record in the state `awaiting_setup`. It never authorizes "
        "destructive setup, which still takes an explicit operator setup approval "
        "(`cn_setup_approve`)."),
    FIELD(opened_at), FIELD(expires_at),
    FIELD(remaining_count)
        .doc("How many more new-node discoveries the window admits before it closes. Absent or "
             "null means an unlimited count: the window is bounded by time only."),
    FIELD(opened_by).doc(OPENED_BY));

#undef OPENED_BY

AutoApproval take_auto_approval(const std::optional<AutoApproveWindow>& window, Time now) {
  if (!window || window->expires_at <= now) return {};
  if (!window->remaining_count) return {.approved = true, .window = window};
  if (*window->remaining_count == 0) return {};
  AutoApproval taken{.approved = true, .window = window};
  if (--*taken.window->remaining_count == 0) taken.window.reset();
  return taken;
}

}  // namespace corvel::store
