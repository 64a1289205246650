/*
 * Turns a prepared answers document into a proposal by way of a server-side plan. The command
 * collects the active intent, the document and the facts, then hands them to preview_and_propose,
 * which takes an already built candidate and so does not depend on where it came from. From there
 * the plan drives everything: it is shown, checked for blocking findings, compared with the active
 * intent, confirmed by the operator and finally posted. Each step can end the run, and nothing is
 * recorded on the server as a proposal before the last one.
 */
#include "corveladm/commands/intent/propose.hpp"

#include "corvel-admin-client/control.hpp"
#include "corvel-base/text.hpp"
#include "corvel-cli-core/prompt.hpp"
#include "corvel-client-core/error.hpp"
#include "corvel-record/debug.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/intent/commands.hpp"
#include "corveladm/commands/intent/committed.hpp"
#include "corveladm/commands/intent/diff.hpp"
#include "corveladm/commands/intent/document.hpp"
#include "corveladm/commands/intent/facts.hpp"

namespace corveladm::intent {
namespace {

using Planned = admin::ClusterIntentPlanResponse;

// Tells two kinds of failure apart. When the server answered with an error, its status and body go
// into the message; for any other failure there is no such reply, so the error is passed on with
// the request named as context.
Result<Planned> plan_candidate(const Client& client,
                               const admin::ClusterIntentPlanRequest& candidate) {
  auto reply = client.cluster_intent_plan().body(candidate).send();
  if (reply) return reply;

  if (const auto* refusal = client::error_reply(reply.error())) {
    return fail("the server refused to plan the document ({}): {}", refusal->status,
                record::to_debug(refusal->body));
  }
  return reply.error().context("POST /v1/system/cluster-intent/plan");
}

// Shows the plan and acts as a gate: the failure it returns stops preview_and_propose before any
// question or post.
Result<> render_plan_gate(const admin::ClusterIntent& active, const Planned& plan) {
  // The preview is split before scrubbing so that scrub works on one line at a time and the line
  // breaks between them are put back by join.
  print_raw(join(split(plan.preview, "\n"), "\n", scrub));

  size_t blocking = 0;
  for (const auto& finding : plan.findings) {
    println("  {:<7} {} at {}: {}", finding.severity, finding.code, finding.path, finding.message);
    // Findings of lesser severity are printed but do not block. Counting instead of returning at
    // the first error lets the operator see the whole list in one run.
    if (finding.severity == admin::ClusterIntentFindingSeverity::Error) ++blocking;
  }
  if (blocking > 0) return fail("{} blocking finding(s); nothing proposed", blocking);

  println();
  println("changes against revision {}:", active.revision);
  // The comparison uses the canonical answers on both sides, not the operator's file. The left
  // side is the intent fetched earlier, which may be older than the plan's base revision;
  // preview_and_propose warns about that case.
  for (const auto& line : diff_lines(active.canonical_answers, plan.canonical_answers)) {
    println("  {}", line);
  }
  println();
  println("fingerprint: {} -> {}", active.answers_fingerprint, plan.answers_fingerprint);
  return {};
}

/// Posts what the server planned, not what the operator wrote: that is what was shown.
Result<admin::ClusterIntentProposal> post_proposal(const Client& client, const Planned& plan) {
  // The hashes, the facts snapshot and the approved plan belong together, so they are all taken
  // from the one plan. The base revision also comes from it, not from the intent fetched earlier.
  const admin::ClusterIntentProposalRequest proposal{
      .answers_fingerprint = plan.answers_fingerprint,
      .answers_hash = plan.answers_hash,
      .approved_plan = plan.approved_plan,
      .base_revision = plan.base_revision,
      .canonical_answers = plan.canonical_answers,
      .facts_hash = plan.facts_hash,
      .facts_snapshot = plan.facts_snapshot,
      .plan_hash = plan.plan_hash,
  };
  auto reply = client.cluster_intent_proposal_create().body(proposal).send();
  if (reply) return reply;

  const auto* refusal = client::error_reply(reply.error());
  if (!refusal) return reply.error().context("POST /v1/system/cluster-intent/proposals");
  // A conflict gets its own message because the remedy is to run the command again: the plan was
  // made for a base revision that is no longer the current one.
  if (refusal->status == 409) {
    return fail(
        "the committed intent moved past revision {} while you edited; re-run against the new "
        "revision",
        plan.base_revision);
  }
  return fail("the server refused the proposal ({}): {}", refusal->status,
              record::to_debug(refusal->body));
}

struct Propose {
  Path answers;
  FactsArgs facts;
  GateOptions gate;

  void declare(Args& a) {
    a.add(answers, "--answers <FILE>", "Candidate answers document (start from `intent export`)");
    a.flatten(facts);
    a.add(gate.dry_run, "--dry-run", "Preview and diff only; propose nothing");
    a.add(gate.yes, "--yes", "Skip the confirmation prompt");
  }
};

Result<> propose(Context& ctx, const Propose& args) {
  const auto client = TRY(ctx.client());
  // Fetched before planning, so the plan may already rest on a newer revision than this one.
  const auto active = TRY(fetch_intent(client));
  const auto answers = TRY(read_document(args.answers));
  const auto facts = TRY(resolve_facts(args.facts));

  println("{}", facts.note_line);
  return preview_and_propose(client, active, {.answers = answers, .facts = facts.facts_doc},
                             args.gate);
}

}  // namespace

Result<bool> confirm(std::string_view question) {
  return prompt_confirmation(question).context(
      "read confirmation (non-interactive runs need --yes)");
}

Result<> preview_and_propose(const Client& client, const admin::ClusterIntent& active,
                             const admin::ClusterIntentPlanRequest& candidate,
                             GateOptions options) {
  const auto plan = TRY(plan_candidate(client, candidate));
  TRY(render_plan_gate(active, plan));

  // Tested after the gate, so an unchanged document with a blocking finding still fails, and
  // before the dry-run test, so an unchanged dry run gets this message.
  if (!plan.changed_from_active) {
    println("no changes against revision {}; nothing to propose", active.revision);
    return {};
  }
  if (options.dry_run) {
    println();
    println("--dry-run: nothing proposed");
    return {};
  }

  // For example, if revision 7 was fetched and 8 became active before the plan was made, the diff
  // is against 7 while the proposal would succeed 8. This only warns, so with --yes the run goes
  // on to post.
  if (plan.base_revision != active.revision) {
    eprintln(
        "WARNING: revision {} became active meanwhile; the changes shown are against revision {}, "
        "and this document would undo those made since",
        plan.base_revision, active.revision);
  }

  const auto question = fmt::format("Propose this configuration as the successor to revision {}?",
                                    plan.base_revision);
  // With --yes the prompt is never reached, so no terminal is needed. Without it, a failed prompt
  // is an error, while a plain "no" ends in success.
  if (!options.yes && !TRY(confirm(question))) {
    println("aborted; nothing proposed");
    return {};
  }

  const auto proposal = TRY(post_proposal(client, plan));
  println();
  println("proposal {} created (base revision {})", proposal.id, proposal.base_revision);
  println("approve with: corveladm intent approve {}", proposal.id);
  return {};
}

}  // namespace corveladm::intent

namespace corveladm::commands {

constinit const Command INTENT_PROPOSE = command<intent::propose>(
    "propose",
    "Plan a prepared answers document (preview + findings + diff against the committed revision), "
    "then post it as a proposal. Proposes a record only — convergence starts at approval");

}  // namespace corveladm::commands
