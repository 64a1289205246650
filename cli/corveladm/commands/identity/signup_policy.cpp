/*
 * Shows or edits one silo's self-signup policy through the admin client. An edit is a
 * read-modify-write: the flags are checked first, the stored record is fetched, the flags are laid
 * over it, and the complete body goes back with the generation that was read. Both commands end in
 * the same printer, so a successful edit is reported in the same layout as a plain read. The two
 * steps share no state beyond the policy value handed from one to the next.
 */
#include "corvel-admin-client/tenancy.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/identity/commands.hpp"

namespace corveladm::commands {
namespace {

using admin::AdmissionRequirement;
using admin::ChallengeMode;
using admin::SiloSignupPolicy;

// Both the note under an enabled policy and the refusal in apply() take the key's name from here,
// so the two messages cannot drift apart.
constexpr std::string_view CLUSTER_SWITCH = "signup.enabled_default";
constexpr uint64_t DAY_SECS = 86400;

// Whole days are printed as days and everything else as raw seconds, so no remainder is rounded
// away: 86400 gives "1 day", 172800 gives "2 days", 129600 gives "129600 seconds". Zero divides
// evenly and prints as "0 days".
std::string duration_text(uint64_t secs) {
  if (secs % DAY_SECS != 0) return fmt::format("{} seconds", secs);
  return fmt::format("{} day{}", secs / DAY_SECS, secs == DAY_SECS ? "" : "s");
}

// The three conditions are independent, so one policy can print no note or several. These are
// remarks for a human reader and are reached only from the text branch of print_policy().
void print_notes(const SiloSignupPolicy& policy) {
  if (policy.enabled)
    println(
        "note: signup is live only while the cluster key `{0}` is also true (`corveladm config get "
        "{0}`).",
        CLUSTER_SWITCH);
  if (policy.admission == AdmissionRequirement::Unknown)
    println(
        "note: the stored admission requirement is one this corveladm does not recognize; it is "
        "satisfied by no proof, so tenants minted here cannot be admitted by this control plane.");
  // This compares against the two modes known here instead of looking for one unknown value, so a
  // mode added to the enum later also draws the note until it is listed in this condition.
  if (policy.challenge != ChallengeMode::None && policy.challenge != ChallengeMode::ProofOfWork)
    println(
        "note: the stored challenge mode is not one any corveld binary today can verify; the "
        "control plane reads this silo as signup-closed regardless of the enabled switch above "
        "(see fold_signup_enabled).");
}

// A true result from emit() ends the function at once, so the text layout and the notes stay out
// of that output. An error from emit() is passed up before anything is printed here.
Result<> print_policy(const OutputArgs& output, Uuid silo, const SiloSignupPolicy& policy) {
  if (TRY(emit(output, policy))) return {};

  println("Silo {} signup policy", silo);
  println("  signup:      {}", policy.enabled ? "enabled" : "disabled");
  println("  invite:      {}",
          policy.invite_required ? "required" : "not required (anyone may sign up)");
  println("  admission:   {}", policy.admission);
  println("  challenge:   {}", policy.challenge);
  println("  trial:       {} (expired trials kept {})", duration_text(policy.trial.window_secs),
          duration_text(policy.trial.retention_secs));
  println("  tos version: {}", policy.tos_version.value_or("-"));
  println("  referrals:   {}", policy.referrals_enabled
                                   ? fmt::format("enabled (max {} redemptions per code)",
                                                 policy.referral_max_redemptions)
                                   : "disabled");
  print_notes(policy);
  return {};
}

struct Show {
  Uuid silo;

  void declare(Args& a) { a.add(silo, "<SILO_ID>", "The silo whose policy to read"); }
};

Result<> policy_show(Context& ctx, const Show& args) {
  auto request = TRY(ctx.client()).system_silo_signup_policy_view().silo(args.silo);
  return print_policy(ctx.output, args.silo, TRY(request.send().context("get signup policy")));
}

// An empty optional means the flag was not passed, which is different from passing `false`. The
// fields sit apart from the silo id so that "no change requested" can be tested by comparing with
// a default-built value; the id would otherwise make the two differ.
struct Changes {
  std::optional<bool> enabled;
  std::optional<bool> invite_required;
  std::optional<AdmissionRequirement> admission;
  std::optional<std::string> tos_version;
  // Removal needs its own flag because an empty tos_version already means "leave it as it is".
  bool clear_tos_version = false;
  std::optional<uint64_t> trial_days;
  std::optional<uint64_t> trial_retention_days;

  // Being defaulted, the comparison takes in new fields by itself, so a flag added to this struct
  // counts as a change in check() without an edit there.
  bool operator==(const Changes&) const = default;
};

struct Set : Changes {
  Uuid silo;

  void declare(Args& a) {
    a.add(silo, "<SILO_ID>", "The silo whose policy to change");
    a.add(enabled, "--enabled <ENABLED>",
          "Master switch for this silo: `true` or `false`. Omitted leaves it as it is")
        .long_help(
            "Master switch for this silo: `true` or `false`. Omitted leaves it as it is.\n\n"
            "`true` does not by itself open signup — it is `AND`ed with the cluster-wide "
            "`signup.enabled_default` key.");
    a.add(invite_required, "--invite-required <INVITE_REQUIRED>",
          "Whether a signup must present a valid invite code: `true` or `false`. Omitted leaves it "
          "as it is")
        .long_help(
            "Whether a signup must present a valid invite code: `true` or `false`. Omitted leaves "
            "it as it is.\n\n"
            "`false` opens the silo to anyone on the internet who can solve the challenge -- the "
            "one setting here that puts a tenant-minting route in front of strangers. A code "
            "supplied anyway is still redeemed, so referral attribution keeps working on an open "
            "silo.");
    a.add(admission, "--admission <ADMISSION>",
          "Gate a tenant minted through signup must clear before it may provision. Omitted leaves "
          "it as it is");
    a.add(tos_version, "--tos-version <TOS_VERSION>",
          "Terms-of-service document id the signup form must present. Omitted leaves it as it is; "
          "use `--clear-tos-version` to remove one")
        .conflicts_with(clear_tos_version);
    a.add(clear_tos_version, "--clear-tos-version", "Remove the terms-of-service document id");
    a.add(trial_days, "--trial-days <TRIAL_DAYS>",
          "How many days an `email-only` signup runs as a trial before it expires. Omitted leaves "
          "it as it is")
        .range(1, 365);
    a.add(trial_retention_days, "--trial-retention-days <TRIAL_RETENTION_DAYS>",
          "How many days an expired trial's stopped instances are kept before they are deleted. "
          "Omitted leaves it as it is")
        .range(1, 365);
  }
};

// Works on the flags alone, so it can refuse a call before the stored policy is fetched. A Set
// passed here binds as its Changes base, which leaves the silo id out of the comparison.
Result<> check(const Changes& changes) {
  // An omitted flag is an empty optional, which does not equal Unknown, so it passes this test.
  if (changes.admission == AdmissionRequirement::Unknown)
    return fail(
        "`unknown` is not a settable admission requirement; choose one of email-only, payment, "
        "manual-review");
  if (changes == Changes{})
    return fail(
        "nothing to change: pass at least one of --enabled, --invite-required, --admission, "
        "--tos-version, --clear-tos-version, --trial-days, --trial-retention-days");
  return {};
}

// Lays the flags over the stored record. With a stored trial of 1209600 seconds and just
// `--enabled true`, the body carries enabled as true and the trial still at 1209600. A field added
// to the update type must be copied from the stored policy here too, or a write will drop its
// value.
Result<admin::SiloSignupPolicyUpdate> apply(const SiloSignupPolicy& stored,
                                            const Changes& changes) {
  // The generation ties the write to the record that was read; the server answers 409 if someone
  // else wrote in between. Challenge mode and the referral fields have no flag, so they are copied
  // through unchanged.
  admin::SiloSignupPolicyUpdate update{
      .admission = changes.admission.value_or(stored.admission),
      .challenge = stored.challenge,
      .enabled = changes.enabled.value_or(stored.enabled),
      .if_generation = stored.generation,
      .invite_required = changes.invite_required.value_or(stored.invite_required),
      .referral_max_redemptions = stored.referral_max_redemptions,
      .referrals_enabled = stored.referrals_enabled,
      .tos_version = stored.tos_version,
      .trial = stored.trial,
  };
  // One assignment serves both flags. They exclude each other, so with the clear flag tos_version
  // is empty and assigning it removes the id; with neither flag the stored id stays.
  if (changes.tos_version || changes.clear_tos_version) update.tos_version = changes.tos_version;
  // Flags are in days and the record is in seconds: 30 becomes 2592000. The 1 to 365 range on the
  // flag keeps the product at or below 31536000. When the flag is omitted, a stored value that is
  // not a whole number of days survives exactly.
  if (const auto days = changes.trial_days) update.trial.window_secs = *days * DAY_SECS;
  if (const auto days = changes.trial_retention_days)
    update.trial.retention_secs = *days * DAY_SECS;

  // This looks at the merged value, so an explicit --admission gets past an unrecognized stored
  // one. Since check() has already refused `unknown` as a flag, the value can only have come from
  // the stored record here.
  if (update.admission == AdmissionRequirement::Unknown)
    return fail(
        "this silo's stored admission requirement is one this corveladm does not recognize (a "
        "newer control plane wrote it), and writing the policy back would replace it with a weaker "
        "gate — pass --admission explicitly to say what it should become, or close signup "
        "fleet-wide with `corveladm config set {} false`",
        CLUSTER_SWITCH);
  return update;
}

Result<> policy_set(Context& ctx, const Set& args) {
  TRY(check(args));
  // The format itself is dropped; the call is made for its error, so that a bad output option
  // stops the command before the policy has been changed.
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());

  const auto stored = TRY(client.system_silo_signup_policy_view().silo(args.silo).send().context(
      "read signup policy before writing it back"));
  // apply() runs while the request is being built, so a refusal there returns before anything is
  // sent.
  auto request =
      client.system_silo_signup_policy_update().silo(args.silo).body(TRY(apply(stored, args)));
  const auto written = TRY(
      request.send().context("set signup policy (409 means another operator wrote between the read "
                             "and this write; re-run to pick up their change)"));
  // Prints the policy the server returned, not the body that was sent.
  return print_policy(ctx.output, args.silo, written);
}

constexpr Command COMMANDS[] = {
    command<policy_show>("show",
                         "Show the silo's signup policy (the product default — disabled — when "
                         "none has ever been written)"),
    command<policy_set>("set", "Change one or more fields of the silo's signup policy")
        .details("Read-modify-write: the current policy is fetched, only the flags you pass are "
                 "applied, and the whole record is written back. The wire `PUT` is a full replace, "
                 "so building the body from flags alone would reset every field you did not "
                 "mention — including the ones later slices add (challenge mode, email policy, "
                 "per-origin dispositions), which is how an anti-abuse control silently reverts to "
                 "its default."),
};

}  // namespace

constinit const Command SILO_SIGNUP_POLICY =
    group("signup-policy",
          "View and set the silo's self-signup policy. Operator-only, on both verbs: the record is "
          "the silo's anti-abuse configuration, not something its members may read",
          COMMANDS);

}  // namespace corveladm::commands
