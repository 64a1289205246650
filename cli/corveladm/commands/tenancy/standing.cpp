/*
 * Implements the operator commands that read and write one tenant's provisioning standing. Both
 * writes follow one path: refuse an `unknown` enum value, check the output format, get the client,
 * address the request through TenantRef, send it, and print the standing that comes back. They
 * carry a billing epoch taken from an earlier show, which ties the write to the state the operator
 * looked at. The reading command and both writes end in show_standing, so their output has one
 * shape. The command tables at the end hang these under the tenant group.
 */
#include "corveladm/commands/tenancy/standing.hpp"

#include "corvel-admin-client/tenancy.hpp"
#include "corvel-base/text.hpp"
#include "corveladm/commands/tenancy/commands.hpp"

namespace corveladm::commands {

// Both ids are plain Uuid fields, so the operator has to give ids here; no name is resolved and no
// default silo is filled in.
void TenantRef::declare(Args& a) {
  a.add(silo, "--silo <SILO>", "The silo the tenant belongs to");
  a.add(tenant, "--tenant <TENANT>", "The tenant whose standing this addresses");
}

std::string describe_actor(const admin::StandingActor& actor) {
  using Actor = admin::StandingActor;
  // The kinds are tried in turn. One that matches none of the three still yields text, so a record
  // written by an actor this client cannot name can be shown in full.
  if (const auto* person = actor.get_if<Actor::Operator>())
    return fmt::format("operator {}", person->id);
  if (const auto* saga = actor.get_if<Actor::Saga>()) return fmt::format("saga {}", saga->id);
  return actor.is<Actor::System>() ? "system" : "an actor kind this client does not know";
}

namespace {

using admin::StandingStatus;

// Added as context to any failed send of the two writes, whatever the cause, which is why it is
// worded as a condition on seeing a 409 and not as a diagnosis.
constexpr std::string_view FENCE_HINT =
    "a 409 Conflict means the tenant's billing_epoch moved after you read it (a billing webhook or "
    "another operator got there first) — re-run `corveladm system tenant standing show` and retry "
    "with the epoch it reports";

std::string describe_billing(const std::optional<admin::BillingBinding>& billing) {
  if (!billing) return "not linked";
  return fmt::format("customer {} (linked {})", billing->provider_customer_id,
                     billing->linked_at.to_display());
}

Result<> show_standing(const OutputArgs& output, const admin::TenantStanding& standing) {
  // A true result from emit means the standing has already been written out, so the text below is
  // skipped and the two forms do not mix.
  if (TRY(emit(output, standing))) return {};

  // Worked out here from the status alone: trial and active print "allowed", and every other
  // status, grace included, prints "refused". The admission requirement and the satisfied proofs
  // are printed beside it but do not enter into it.
  const bool may_provision =
      standing.status == StandingStatus::Trial || standing.status == StandingStatus::Active;
  println("Tenant {} standing", standing.tenant_id);
  println("  status:        {}", standing.status);
  println("  since:         {}", standing.status_since.to_display());
  // This line is left out when there is no date, while a missing reason further down still prints
  // as "-".
  if (standing.billable_from) println("  billable from: {}", standing.billable_from->to_display());
  println("  admission:     {}", standing.admission);
  println("  satisfied:     {}",
          standing.satisfied.empty() ? "none" : join(standing.satisfied, ", "));
  println("  provisioning:  {}", may_provision ? "allowed" : "refused");
  println("  billing epoch: {}", standing.billing_epoch);
  println("  billing:       {}", describe_billing(standing.billing));
  println("  reason:        {}", standing.reason.value_or("-"));
  println("  updated:       {} by {}", standing.updated_at.to_display(),
          describe_actor(standing.updated_by));
  return {};
}

Result<> standing_show(Context& ctx, const TenantRef& tenant) {
  auto client = TRY(ctx.client());
  auto request = tenant.address(client.silo_tenant_standing_view());
  return show_standing(ctx.output, TRY(request.send().context("get tenant standing")));
}

// The flags are parsed straight into the request body, so a field added to declare reaches the
// server without a copying step.
struct Set {
  TenantRef tenant;
  admin::TenantStandingUpdate update;

  void declare(Args& a) {
    a.flatten(tenant);
    a.add(update.status, "--status <STATUS>", "The status to move the tenant to");
    a.add(update.admission, "--admission <ADMISSION>",
          "What the tenant must satisfy before it may provision");
    a.add(update.reason, "--reason <REASON>",
          "Operator-facing explanation, stored with the record and shown on every read");
    // The conflict is declared by naming the other field, so an expiry and `--no-expiry` cannot be
    // given together. That a trial needs one of the two is stated in the help but not checked in
    // this file.
    a.add(update.expires_at, "--expires-at <EXPIRES_AT>",
          "When a `trial` is reaped if it has not converted, as RFC 3339. A trial needs this or "
          "`--no-expiry`")
        .conflicts_with(update.no_expiry);
    a.add(update.no_expiry, "--no-expiry", "Write a `trial` that never expires");
    a.add(update.if_billing_epoch, "--if-billing-epoch <IF_BILLING_EPOCH>",
          "The `billing_epoch` from the `show` this write is based on")
        .long_help(
            "The `billing_epoch` from the `show` this write is based on.\n\nRequired, matching the "
            "wire contract: an optional fence is lost-update protection no operator path is "
            "obliged to use.");
  }
};

Result<> standing_set(Context& ctx, const Set& args) {
  // Unknown is a value the enum can hold, so it has to be turned away by hand. Doing so before the
  // client is fetched means the operator gets the list of usable values without any session being
  // resolved.
  if (args.update.status == StandingStatus::Unknown)
    return fail(
        "`unknown` is not a settable status; choose one of pending, trial, active, grace, "
        "restricted, expired, suspended, closed");
  if (args.update.admission == admin::AdmissionRequirement::Unknown)
    return fail(
        "`unknown` is not a settable admission requirement; choose one of email-only, payment, "
        "manual-review");
  // Checked ahead of the write: a bad output format found afterwards would report failure for a
  // change that had already been made.
  TRY(ctx.output.format());

  auto client = TRY(ctx.client());
  auto request = args.tenant.address(client.silo_tenant_standing_update().body(args.update));
  auto standing = TRY(request.send().context("set tenant standing ({})", FENCE_HINT));
  // Prints the server's answer and not the arguments, so the epoch shown is the one to base a
  // following write on.
  return show_standing(ctx.output, standing);
}

struct RecordProof {
  TenantRef tenant;
  admin::RecordAdmissionProof body;

  void declare(Args& a) {
    a.flatten(tenant);
    a.add(body.proof, "--proof <PROOF>", "The evidence to record");
    a.add(body.if_billing_epoch, "--if-billing-epoch <IF_BILLING_EPOCH>",
          "The `billing_epoch` from the `show` this write is based on; see "
          "[`SetArgs::if_billing_epoch`]");
  }
};

Result<> standing_record_proof(Context& ctx, const RecordProof& args) {
  // The same guard as in standing_set, with the proofs that can be recorded.
  if (args.body.proof == admin::AdmissionProof::Unknown)
    return fail(
        "`unknown` is not a recordable proof; choose one of email-verified, "
        "payment-method-verified, payment-settled, manual-approval");
  TRY(ctx.output.format());

  auto client = TRY(ctx.client());
  auto request = args.tenant.address(client.silo_tenant_standing_proof_create().body(args.body));
  auto standing = TRY(request.send().context("record admission proof ({})", FENCE_HINT));
  return show_standing(ctx.output, standing);
}

constexpr Command STANDING_COMMANDS[] = {
    command<standing_show>("show",
                           "Show a tenant's current standing, including the `billing_epoch` that "
                           "`set` and `record-proof` must be fenced against"),
    command<standing_set>("set",
                          "Set a tenant's standing outright: admit, restrict, suspend or close")
        .long_about("Set a tenant's standing outright: admit, restrict, suspend or close.\n\nA "
                    "full replacement of the operator-settable fields, not a patch, so "
                    "`--admission` is required even when only `--status` is changing. Recorded "
                    "proofs are not touched; use `record-proof` for those."),
    command<standing_record_proof>(
        "record-proof",
        "Record one admission proof, promoting the tenant if that discharges its requirement"),
};

// The exemption commands are defined elsewhere and mounted beside the standing group, so they
// share the tenant prefix without being part of `standing`.
constexpr Command COMMANDS[] = {
    group("standing", "Inspect and set a tenant's provisioning standing", STANDING_COMMANDS),
    mount(BILLING_EXEMPT),
};

}  // namespace

constinit const Command SYSTEM_TENANT =
    group("tenant",
          "Operator surface over one tenant's provisioning standing. Capability: `SystemRead` to "
          "show, `SystemOperate` to write",
          COMMANDS);

}  // namespace corveladm::commands
