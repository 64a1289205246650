// The kesh enrolment and auto-approve windows, kept as given, and the spending of an
// auto-approve slot.
#include "corveld-store/mem/nodes/nodes.hpp"

namespace corvel::store::mem {

// Both windows are optional values in the compute area, and each method here is one pass through
// the frame: `look` gives the getters a const `Inner` to copy from, `change` gives the others one
// they can write to. An empty optional means that no window is open. Opening replaces whatever was
// stored, and only the spending of a slot looks at the time.
Result<std::optional<KeshEnrollWindow>> MemComputeNodes::get_kesh_enroll_window() {
  return frame_.look(reads("get_kesh_enroll_window"),
                     [](const Inner& inner) -> Result<std::optional<KeshEnrollWindow>> {
                       return inner.compute->kesh_enroll_window;
                     });
}

Result<> MemComputeNodes::open_kesh_enroll_window(KeshEnrollWindow window) {
  return frame_.change(writes("open_kesh_enroll_window"), [&](Inner& inner) -> Result<> {
    inner.compute->kesh_enroll_window = std::move(window);
    return {};
  });
}

Result<> MemComputeNodes::close_kesh_enroll_window() {
  return frame_.change(writes("close_kesh_enroll_window"), [](Inner& inner) -> Result<> {
    // Resetting an empty optional does nothing, so closing twice succeeds.
    inner.compute->kesh_enroll_window.reset();
    return {};
  });
}

Result<std::optional<AutoApproveWindow>> MemComputeNodes::get_auto_approve_window() {
  return frame_.look(reads("get_auto_approve_window"),
                     [](const Inner& inner) -> Result<std::optional<AutoApproveWindow>> {
                       return inner.compute->auto_approve_window;
                     });
}

Result<> MemComputeNodes::open_auto_approve_window(AutoApproveWindow window) {
  return frame_.change(writes("open_auto_approve_window"), [&](Inner& inner) -> Result<> {
    inner.compute->auto_approve_window = std::move(window);
    return {};
  });
}

Result<> MemComputeNodes::close_auto_approve_window() {
  return frame_.change(writes("close_auto_approve_window"), [](Inner& inner) -> Result<> {
    inner.compute->auto_approve_window.reset();
    return {};
  });
}

Result<bool> MemComputeNodes::try_consume_auto_approve_slot(Time now) {
  return frame_.change(writes("try_consume_auto_approve_slot"), [&](Inner& inner) -> Result<bool> {
    // The answer carries both the verdict and the window to keep. It is stored after a refusal
    // too, which is how an expired window goes away; with a count of 1 the grant itself leaves
    // none.
    AutoApproval taken = take_auto_approval(inner.compute->auto_approve_window, now);
    inner.compute->auto_approve_window = std::move(taken.window);
    return taken.approved;
  });
}

}  // namespace corvel::store::mem
