// Signup sessions: read, taken, and the one account-creation attempt each carries, claimed and
// finished; and the first project of the tenant that a signup made.
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/signup/signup.hpp"
#include "corveld-store/mem/state/tenancy.hpp"
#include "corveld-store/mem/tenancy/create_project.hpp"

namespace corvel::store::mem {

// Reads and removes signup sessions and moves each one's completion state from begun to finished.
// Both completion calls look the session up first, so they must come before `take_signup_session`,
// after which the id is not found. The rules for claiming and finishing sit in `begin_completion`
// and `finish_completion`; the methods here supply the stored state. The first project is handed
// on to the shared project creation.
Result<SignupSession> MemSignup::get_signup_session(const Uuid& id) {
  return frame_.look(reads("get_signup_session"), [&](const Inner& inner) -> Result<SignupSession> {
    return *TRY(stored(inner.tenancy->signup_session, id));
  });
}

Result<SignupSession> MemSignup::take_signup_session(const Uuid& id) {
  return frame_.change(writes("take_signup_session"), [&](Inner& inner) -> Result<SignupSession> {
    auto& sessions = inner.tenancy->signup_session;
    // Moved out and erased in one change, so of two callers taking the same session the second
    // gets a refusal.
    SignupSession taken = std::move(*TRY(stored(sessions, id)));
    sessions.erase(id);
    return taken;
  });
}

Result<SignupCompletionState> MemSignup::begin_signup_completion(const Uuid& session_id,
                                                                 const Uuid& tenant_id,
                                                                 const Uuid& saga_id) {
  return frame_.change(
      writes("begin_signup_completion"), [&](Inner& inner) -> Result<SignupCompletionState> {
        SignupSession& session = *TRY(stored(inner.tenancy->signup_session, session_id));
        // The helper works on the session's own completion state, and its answer is returned
        // unchanged.
        return begin_completion(session.completion, tenant_id, saga_id);
      });
}

Result<SignupCompletionState> MemSignup::finish_signup_completion(const Uuid& session_id,
                                                                  const Uuid& tenant_id) {
  return frame_.change(
      writes("finish_signup_completion"), [&](Inner& inner) -> Result<SignupCompletionState> {
        SignupSession& session = *TRY(stored(inner.tenancy->signup_session, session_id));
        // A refusal returns before the assignment, so the stored state is replaced only by a
        // successful finish.
        session.completion = TRY(finish_completion(session.completion, session_id, tenant_id));
        return session.completion;
      });
}

Result<Project> MemSignup::create_signup_project(const Uuid& tenant_id, NewProject project) {
  // No change is opened here; the frame and this operation's write name are passed on instead.
  return create_project_admitted(frame_, writes("create_signup_project"), tenant_id,
                                 std::move(project), true);
}

}  // namespace corvel::store::mem
