// `identity realm` and `identity user`. A change whose answer leaves its outcome open is judged by
// reading back what the service holds now.
#include "corveladm/commands/identity/change.hpp"
#include "corveladm/commands/identity/commands.hpp"
#include "corveladm/session/config.hpp"
#include "corveladm/views/identity.hpp"

namespace corveladm::commands {
namespace {

using namespace sso;
using identity::UserMfaView;

// Shown when a realm view carries no `login_policy`. That absence is how an older service is
// recognised, and it must not be read as "no second factor required".
constexpr std::string_view NO_RULES =
    "this duzazadov does not say what the realm's sign-in rules are: it predates the second-factor "
    "controls, and cannot switch the requirement either. Upgrade it first.";
constexpr std::string_view NO_AUTHENTICATORS =
    "this duzazadov does not show a user's authenticator: it predates the second-factor controls, "
    "and cannot remove or unlock one either. Upgrade it first.";

// Returns success: a state that already is as requested does not make the command fail.
Result<> nothing_to_do(const std::string& why) {
  eprintln("{}", why);
  eprintln("Nothing to do.");
  return {};
}

// This refusal is special: the change itself was made and only its audit record is missing. It
// must not be handled like a refusal that left things as they were.
bool is_unrecorded(const Error& failure) {
  return refused_with(failure, AdminErrorCode::ChangeNotRecorded);
}

// `done` and `found` are clauses fitted into one sentence, so they start in lower case and have no
// full stop, as in "duzazadov unlocked the authenticator" and "the user reads back with no
// authenticator". The result stays an error even when the change is in place, because the operator
// still has to write the record.
Error unrecorded(const Error& failure, std::string_view done, std::string_view found) {
  return failure.context(fmt::format(
      "{} but could not write its audit record, and {}. Do not send the request again: write the "
      "record by hand from duzazadov's log, whose line for the request names who made the change "
      "and what it changed",
      done, found));
}

// For the case with two failures: the change's answer left its outcome open, and so did reading
// back. `failure` stays the underlying error and `read` is only quoted inside the text, so the
// cause of the first is not lost.
Error unknown(const Error& failure, std::string_view what, const Error& read,
              std::string_view check) {
  return failure.context(fmt::format(
      "{}: it may have landed, and reading back whether it did failed ({}). Check with `{}`", what,
      read.joined(), check));
}

Result<RealmView> read_realm(Realm& realm) {
  return realm.directory.read_realm(realm.id).context("read realm {}", realm.id);
}

std::string realm_label(const RealmView& realm) {
  return fmt::format("realm {} ({})", scrub(realm.name), realm.id);
}

Result<> realm_show(Context& ctx, const RealmArgs& args) {
  // Done before connecting, so an output choice that cannot be met fails without contacting the
  // service.
  TRY(ctx.output.check_show());
  auto realm = TRY(args.open(ctx, "reading a realm"));
  const auto view = TRY(read_realm(realm));

  TRY(show(ctx.output, view, views::realm_show(view)));
  if (!view.login_policy) eprintln("{}", NO_RULES);
  return {};
}

struct SetMfaRequired {
  bool required = false;
  RealmArgs realm;
  MutatingArgs mutating;

  void declare(Args& a) {
    a.add(required, "<true|false>", "true to require a second factor, false to stop requiring one");
    a.flatten(realm);
    a.flatten(mutating);
  }
};

// The first line is the action and the rest are its consequences, all shown before the operator
// confirms. The two directions are not mirror images: switching off does not spare users who have
// an authenticator, and switching on reaches sessions that are already open.
Lines switch_effects(const RealmView& realm, bool required) {
  if (!required)
    return {"stop requiring a second factor for sign-in to " + realm_label(realm),
            "a user without an authenticator signs in with a password alone again",
            "a user with an authenticator is still asked for its code"};

  Lines lines{"require a second factor for every password sign-in to " + realm_label(realm),
              "a user without an authenticator enrolls one at their next sign-in",
              "every session that began without a code ends at its next refresh"};
  if (realm.scope.is<identity::RealmScopeView::System>())
    lines.push_back(
        "this is the System realm: root and every fleet operator enroll at their next sign-in");
  lines.push_back(
      "every duzazadov has to enroll authenticators before this is switched on: see duzazadov's "
      "README");
  return lines;
}

Result<RealmView> switch_requirement(Clock& clock, Realm& realm, bool required) {
  constexpr std::string_view WHAT = "switch the requirement";
  auto sent =
      with_resends(clock, {WHAT}, [&] { return realm.directory.set_required(realm.id, required); });
  // Without an open outcome the answer is final, whether success or refusal, and is passed on.
  // Below this line `error()` is taken from the answer, so `may_have_landed` must be set for
  // failed answers only.
  if (!sent.may_have_landed) return std::move(sent.answer).context(WHAT);

  const Error& failure = sent.answer.error();
  const auto now = realm.directory.read_realm(realm.id);
  // True only if the realm could be read, has sign-in rules and holds the wanted value. A failed
  // read makes it false too, which is why `now` is tested separately before "as it was" is
  // reported.
  const bool switched = now && now->login_policy && now->login_policy->mfa_required == required;

  // Tested before the read result counts as success: a switched realm without an audit record
  // still has to end in an error.
  if (is_unrecorded(failure)) {
    std::string found =
        switched ? "the realm reads back switched" : "yet the realm reads back as it was";
    // Overrides the text above, since after a failed read `switched` is false and "reads back as
    // it was" would be untrue.
    if (!now) found = fmt::format("reading the realm back failed ({})", now.error().joined());
    return unrecorded(failure, "duzazadov switched the requirement", found);
  }
  if (!now) return unknown(failure, WHAT, now.error(), "corveladm identity realm show");
  if (!switched) return failure.context("switch the requirement: the realm reads back as it was");
  // The realm holds the wanted value, so the lost answer no longer matters. Whether this request
  // or someone else's switched it is not distinguished.
  return now;
}

Result<> set_mfa_required(Context& ctx, const SetMfaRequired& args) {
  TRY(check_fields(ctx.output, views::realm_show({})));
  auto realm = TRY(args.realm.open(ctx, "switching a realm's second-factor requirement"));

  const auto view = TRY(read_realm(realm));
  // Has to precede the comparison below, which dereferences `login_policy`.
  if (!view.login_policy) return fail("{}", NO_RULES);
  // With the rule already as requested, no confirmation is asked for and no request is sent, so no
  // needless change reaches the service.
  if (view.login_policy->mfa_required == args.required)
    return nothing_to_do(
        fmt::format("{} {} a second factor.", realm_label(view),
                    args.required ? "already requires" : "already does not require"));

  const Summary summary{switch_effects(view, args.required),
                        record::Object{{"mfa_required", args.required}, {"realm_id", realm.id}}};
  return ctx.confirm_and_run(
      args.mutating, "switch the second-factor requirement", summary, [&]() -> Result<> {
        const auto switched = TRY(switch_requirement(ctx.clock, realm, args.required));
        return print_changed(ctx.output, views::realm_show(switched));
      });
}

struct ShowUser {
  Uuid user;
  RealmArgs realm;

  void declare(Args& a) {
    a.add(user, "<USER_ID>");
    a.flatten(realm);
  }
};

struct ChangeUser : ShowUser {
  MutatingArgs mutating;

  void declare(Args& a) {
    ShowUser::declare(a);
    a.flatten(mutating);
  }
};

std::string user_label(const UserView& user) {
  return fmt::format("user {} ({})", scrub(user.username), user.id);
}

std::string enrolled_at(const UserMfaView& factor) {
  return "enrolled at " + scrub(factor.enrolled_at);
}

// Gives a phrase that fits after "has" or "clear its". A lock outranks a wait, because no waiting
// time lifts it: 3 attempts with `retry_at` set give "3 open attempts, which make its next code
// wait until" that time, while with `locked` also set they give "3 open attempts, which have
// locked it".
std::string attempts(const UserMfaView& factor) {
  if (factor.open_attempts == 0) return "no open attempts";

  const auto count = factor.open_attempts == 1
                         ? "1 open attempt"
                         : fmt::format("{} open attempts", factor.open_attempts);
  if (factor.locked) return count + ", which have locked it";
  if (factor.retry_at)
    return count + ", which make its next code wait until " + scrub(*factor.retry_at);
  return count;
}

Result<UserView> fetch_user(Realm& realm, Uuid id) {
  auto user = realm.directory.read_user(realm.id, id);

  // A service that predates second factors has no such route.
  if (!user && refused_with(user.error(), 404)) {
    const auto view = realm.directory.read_realm(realm.id);
    if (view && !view->login_policy) return fail("{}", NO_AUTHENTICATORS);
  }
  return std::move(user).context("read user {} in realm {}", id, realm.id);
}

/// Whether the service would show an authenticator if the user had one.
Result<bool> shows_mfa(Realm& realm, const UserView& user) {
  // A user who has an authenticator proves that the service shows them, so the second request is
  // made only for users without one.
  return user.mfa || TRY(read_realm(realm)).login_policy;
}

Result<> user_show(Context& ctx, const ShowUser& args) {
  TRY(ctx.output.check_show());
  auto realm = TRY(args.realm.open(ctx, "reading a user"));
  const auto user = TRY(fetch_user(realm, args.user));
  // Needed to read an empty `mfa` correctly: it means "none enrolled" when this is true and "not
  // known" when it is false.
  const bool shown = TRY(shows_mfa(realm, user));

  TRY(show(ctx.output, user, views::realm_user_show(user, shown)));
  if (!shown) eprintln("{}", NO_AUTHENTICATORS);
  return {};
}

/// The user if they have an authenticator; otherwise says that there is nothing to do.
Result<std::optional<UserView>> enrolled(Realm& realm, Uuid id) {
  // There are three outcomes: a user whose `mfa` is set, an empty optional once the operator has
  // been told there is nothing to do, or an error. Callers end successfully on the empty one and
  // may dereference `mfa` after that without testing it again.
  auto user = TRY(fetch_user(realm, id));
  if (user.mfa) return user;

  if (!TRY(shows_mfa(realm, user))) return fail("{}", NO_AUTHENTICATORS);
  TRY(nothing_to_do(user_label(user) + " has no authenticator enrolled."));
  return std::nullopt;
}

// Needs a user with `mfa` set, as `enrolled` returns. The factor id is among the facts because the
// user id alone would not say which authenticator was meant if it were replaced later.
record::Object facts_of(const UserView& user, Uuid realm) {
  return {{"factor_id", user.mfa->factor_id},
          {"realm_id", realm},
          {"user_id", user.id},
          {"username", user.username}};
}

// The wording of one change for the shared failure handling: `what` is the request, as in "remove
// the authenticator", and `done` is the full clause used when the service did it but could not
// record it.
struct FactorChange {
  std::string_view what;
  std::string_view done;
};

// Supplies the `found` clause for `unrecorded`. Each test clears the way for the next dereference:
// first the read, then the presence of an authenticator, then its identity.
std::string found_now(const Result<UserView>& now, Uuid factor) {
  if (!now) return fmt::format("reading the user back failed ({})", now.error().joined());
  if (!now->mfa) return "the user reads back with no authenticator";
  if (now->mfa->factor_id != factor)
    return "the user reads back with another authenticator, " + enrolled_at(*now->mfa);
  return fmt::format("the user reads back with the authenticator and {} open attempts",
                     now->mfa->open_attempts);
}

/// After a change failed: the user as they are now, with the same authenticator or none.
Result<UserView> read_back(Realm& realm, const UserView& user, FactorChange change,
                           const Error& failure, bool may_have_landed) {
  // Most definite refusals changed nothing and need no second look. A 404 and
  // `SecondFactorChanged` are different: they suggest that the authenticator is gone or was
  // replaced since it was read, so the user is read again to say which.
  if (!may_have_landed && !refused_with(failure, 404) &&
      !refused_with(failure, AdminErrorCode::SecondFactorChanged))
    return failure.context(std::string(change.what));

  const Uuid factor = user.mfa->factor_id;
  const auto now = realm.directory.read_user(realm.id, user.id);
  // Comes before the test of `now` because `found_now` can word a failed read as well. The more
  // important message, that the change was made but not recorded, would otherwise be lost behind a
  // read error.
  if (is_unrecorded(failure)) return unrecorded(failure, change.done, found_now(now, factor));
  if (!now) return unknown(failure, change.what, now.error(), "corveladm identity user show");
  // The operator confirmed one particular authenticator. Another id means the user has enrolled
  // again since, and neither the removal nor the unlock may be judged by that new one.
  if (now->mfa && now->mfa->factor_id != factor)
    return failure.context(fmt::format(
        "{}: {} has a different authenticator now, {}, which this run did not touch. Run the "
        "command again to act on that one",
        change.what, user_label(*now), enrolled_at(*now->mfa)));
  // What counts as success is left to the caller: `remove` wants no authenticator here, while
  // `unlock` wants the same one with no open attempts.
  return now;
}

// Needs `mfa` to be set. The enrolment time and open attempts are included so that the operator
// can recognise the device before agreeing to lose it.
Lines removal_effects(const UserView& user, Uuid realm) {
  Lines lines{
      fmt::format("remove the authenticator of {} in realm {}", user_label(user), realm),
      fmt::format("it was {} and has {}", enrolled_at(*user.mfa), attempts(*user.mfa)),
      "the user is signed out everywhere: every refresh token they hold is revoked, and access "
      "tokens already issued run out by themselves",
      "where the realm requires a second factor, their next sign-in enrolls a new authenticator"};
  if (user.is_root)
    lines.push_back(
        "this is root: only root may remove it. Without signing in, `duzazadov reset-root-mfa` in "
        "the corveld zone removes it");
  return lines;
}

constexpr FactorChange REMOVE{"remove the authenticator", "duzazadov removed the authenticator"};

Result<> remove(Clock& clock, Realm& realm, const UserView& user) {
  const auto sent = with_resends(clock, {REMOVE.what}, [&] {
    // Names the factor that the operator was shown, so the request refers to that authenticator
    // and not simply to whichever one the user has when it arrives.
    return realm.directory.remove_factor(realm.id, user.id, user.mfa->factor_id);
  });
  if (sent.answer) {
    eprintln("removed the authenticator of {}; every refresh token they held is revoked",
             user_label(user));
    return {};
  }

  const Error& failure = sent.answer.error();
  // `read_back` has already turned away a different authenticator, so one that is present here is
  // the very one to be removed, and the original failure stands.
  if (TRY(read_back(realm, user, REMOVE, failure, sent.may_have_landed)).mfa)
    return failure.context(fmt::format("{}: the user still has it", REMOVE.what));

  // The authenticator is gone in both branches, so both succeed. They differ in what can be said
  // about the cause: after an open outcome this run's request may have done it, but after a
  // definite refusal it must have been another removal.
  if (sent.may_have_landed) {
    eprintln(
        "{} has no authenticator now: this run's request removed it before its answer was lost, or "
        "another removal did. Either way, every refresh token they held is revoked",
        user_label(user));
  } else {
    eprintln(
        "{} has no authenticator now, and this run's request did not remove it: another removal "
        "did, and revoked every refresh token they held",
        user_label(user));
  }
  return {};
}

Result<> reset_mfa(Context& ctx, const ChangeUser& args) {
  auto realm = TRY(args.realm.open(ctx, "removing a user's authenticator"));
  const auto user = TRY(enrolled(realm, args.user));
  // `enrolled` has already told the operator why there is nothing to remove.
  if (!user) return {};

  return ctx.confirm_and_run(args.mutating, std::string(REMOVE.what),
                             {removal_effects(*user, realm.id), facts_of(*user, realm.id)},
                             [&] { return remove(ctx.clock, realm, *user); });
}

// The warning about guessed codes appears only for a lock, not for a mere wait, and is placed
// before the confirmation because unlocking first would give whoever knows the password fresh
// attempts.
Lines unlock_effects(const UserView& user, Uuid realm) {
  Lines lines{fmt::format("unlock the authenticator of {} in realm {}", user_label(user), realm),
              "clear its " + attempts(*user.mfa),
              "the authenticator and the user's sessions stay as they are"};
  if (user.mfa->locked)
    lines.push_back(
        "a lock means someone who holds the password has been guessing codes: change the password "
        "before unlocking");
  if (user.is_root) lines.push_back("this is root: only root may unlock it");
  return lines;
}

constexpr FactorChange UNLOCK{"unlock the authenticator", "duzazadov unlocked the authenticator"};

// Returns the user to be printed, whether taken from the answer or read back. After a failure,
// success is judged by state: the same authenticator with 0 open attempts counts as unlocked, even
// if the answer was lost.
Result<UserView> unlock(Clock& clock, Realm& realm, const UserView& user) {
  const auto sent = with_resends(clock, {UNLOCK.what}, [&] {
    return realm.directory.unlock_factor(realm.id, user.id, user.mfa->factor_id);
  });
  if (sent.answer) return sent.answer;

  const Error& failure = sent.answer.error();
  auto now = TRY(read_back(realm, user, UNLOCK, failure, sent.may_have_landed));
  // For `remove` a missing authenticator is the goal, but here it is a failure, since there is
  // nothing left to unlock. This test also has to precede the read of `open_attempts`.
  if (!now.mfa)
    return failure.context(
        fmt::format("{}: the user has no authenticator now, so there is nothing to unlock; it was "
                    "removed after it was read",
                    UNLOCK.what));
  if (now.mfa->open_attempts > 0)
    return failure.context(
        fmt::format("{}: it still has {} open attempts", UNLOCK.what, now.mfa->open_attempts));
  return now;
}

Result<> unlock_mfa(Context& ctx, const ChangeUser& args) {
  // Checked on an empty view before anything is sent, so that the unlock is not carried out and
  // then followed by an output error.
  TRY(check_fields(ctx.output, views::realm_user_show({})));
  auto realm = TRY(args.realm.open(ctx, "unlocking a user's authenticator"));
  const auto user = TRY(enrolled(realm, args.user));
  if (!user) return {};
  // The open attempts are what cause both the wait and the lock, so a count of 0 means there is
  // nothing to lift and no request is sent.
  if (user->mfa->open_attempts == 0)
    return nothing_to_do(
        fmt::format("the authenticator of {} has no open attempts: nothing holds or locks it.",
                    user_label(*user)));

  // Extends the facts shared with `reset_mfa` by the state being cleared, which can no longer be
  // read from the service once the unlock is done.
  auto facts = facts_of(*user, realm.id);
  facts.set("locked", user->mfa->locked);
  facts.set("open_attempts", user->mfa->open_attempts);
  return ctx.confirm_and_run(args.mutating, std::string(UNLOCK.what),
                             {unlock_effects(*user, realm.id), facts}, [&]() -> Result<> {
                               const auto unlocked = TRY(unlock(ctx.clock, realm, *user));
                               return print_changed(ctx.output, views::realm_user_show(unlocked));
                             });
}

constexpr Command REALM_COMMANDS[] = {
    command<realm_show>("show", "Show a realm and its sign-in rules"),
    command<set_mfa_required>(
        "set-mfa-required",
        "Require a second factor for every password sign-in to a realm, or stop requiring one")
        .details("Switched on, a user without an authenticator enrolls one at their next sign-in, "
                 "and a session that began without a code ends at its next refresh. Switched off, "
                 "a user without an authenticator signs in with a password alone again, and a user "
                 "with one is still asked for its code. The switch revokes nothing by itself.\n\n"
                 "Switch it on only once every duzazadov enrolls authenticators, and do not roll "
                 "duzazadov back while a realm requires one: duzazadov's README has the order to "
                 "follow."),
};

constexpr Command USER_COMMANDS[] = {
    command<user_show>("show",
                       "Show one user, with their authenticator and what its open attempts have "
                       "earned: a wait before the next code, or a lock"),
    command<reset_mfa>("reset-mfa", "Remove a user's authenticator, for a lost or stolen device")
        .details("The user is signed out everywhere: duzazadov revokes every refresh token they "
                 "hold with the authenticator, and access tokens already issued run out by "
                 "themselves. Where the realm requires a second factor, their next sign-in enrolls "
                 "a new one. After a suspected break-in, change their password too.\n\n"
                 "Only root may remove root's. Root's way back without signing in is `duzazadov "
                 "reset-root-mfa`, run in the corveld zone on the headnode."),
    command<unlock_mfa>("unlock-mfa",
                        "Lift the wait or the lock that failed codes put on a user's authenticator")
        .details("The authenticator and the user's sessions stay as they are. A lock means someone "
                 "who holds the password has been guessing codes: change the password before "
                 "unlocking."),
};

}  // namespace

constinit const Command IDENTITY_REALM =
    group("realm",
          "A realm's sign-in rules: whether every password sign-in to it needs a second factor",
          REALM_COMMANDS)
        .details(
            "These talk to duzazadov as the operator signed in through SSO, and work from "
            "anywhere its admin surface is reachable. Only a fleet operator changes a realm's "
            "rules.")
        .hidden_unless(second_factors_offered);

constinit const Command IDENTITY_USER =
    group("user",
          "One user of a realm, and their authenticator: show it, remove a lost one, or lift the "
          "lock that failed codes put on it",
          USER_COMMANDS)
        .details(
            "These talk to duzazadov as the operator signed in through SSO, and work from "
            "anywhere its admin surface is reachable. A user is named by id. Only a fleet "
            "operator removes or unlocks an authenticator, only root acts on root's, and "
            "nobody on their own.")
        .hidden_unless(second_factors_offered);

}  // namespace corveladm::commands
