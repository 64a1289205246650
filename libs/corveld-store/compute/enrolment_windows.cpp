#include "corveld-store/compute/enrolment_windows.hpp"

#include <utility>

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

namespace {

/// Spends one slot of `window` at `now`: whether one was granted, and the window afterwards (none
/// once expired, at a count of zero, or spent to zero).
template <class Window>
std::pair<bool, std::optional<Window>> take_slot(const std::optional<Window>& window, Time now) {
  if (!window || window->expires_at <= now) return {false, std::nullopt};
  if (!window->remaining_count) return {true, window};
  if (*window->remaining_count == 0) return {false, std::nullopt};
  std::optional<Window> after = window;
  if (--*after->remaining_count == 0) after.reset();
  return {true, std::move(after)};
}

}  // namespace

AutoApproval take_auto_approval(const std::optional<AutoApproveWindow>& window, Time now) {
  auto [approved, after] = take_slot(window, now);
  return {.approved = approved, .window = std::move(after)};
}

KeshAdmission take_kesh_admission(const std::optional<KeshEnrollWindow>& window, Time now) {
  auto [admitted, after] = take_slot(window, now);
  return {.admitted = admitted, .window = std::move(after)};
}

}  // namespace corvel::store
