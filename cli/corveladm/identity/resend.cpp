/*
 * Judges a failure by the ApiError among its causes: whether with_resends sends once more, and
 * whether a single failed send may still have taken effect.
 */
#include "corveladm/identity/resend.hpp"

#include "corvel-cli-core/print.hpp"

namespace corveladm::commands::sso {
namespace {

constexpr int MOST_SENDS = 3;
constexpr Duration PAUSE = 500ms;

bool is_transient(const ApiError& failure) {
  // A 5xx with ChangeNotRecorded is not sent again, though in_doubt still counts it as a possible
  // change.
  return failure.kind == ApiError::Kind::Lost ||
         (failure.status >= 500 && failure.code != AdminErrorCode::ChangeNotRecorded);
}

}  // namespace

bool Resend::follows(const Error& failure, int sends, Clock& clock) const {
  const auto* cause = failure.find<ApiError>();
  // `sends` counts the sends already made: failures 1 and 2 may be followed by another, failure 3
  // is final.
  if (sends >= MOST_SENDS || !cause || !is_transient(*cause)) return false;

  eprintln("   ({}: {}; sending it again)", what,
           with_causes ? failure.joined() : failure.message());
  clock.sleep(PAUSE);
  return true;
}

bool in_doubt(const Error& failure) {
  const auto* cause = failure.find<ApiError>();
  return cause && (is_transient(*cause) || cause->kind == ApiError::Kind::Unreadable ||
                   cause->code == AdminErrorCode::ChangeNotRecorded);
}

}  // namespace corveladm::commands::sso
