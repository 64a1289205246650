/*
 * Lists cluster intent proposals and approves one of them. Approval turns the operator's reference
 * into an id, finds that proposal in the full list, prints a summary against the active revision,
 * asks for confirmation and only then posts. The reply is the new active revision, whose number
 * the convergence watch is given. A proposal counts as pending for as long as it has no approved
 * revision.
 */
#include <algorithm>

#include "corvel-admin-client/control.hpp"
#include "corvel-client-core/error.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/intent/commands.hpp"
#include "corveladm/commands/intent/committed.hpp"
#include "corveladm/commands/intent/propose.hpp"
#include "corveladm/resolve/kind.hpp"
#include "corveladm/watch/converge.hpp"

namespace corveladm::intent {
namespace {

using Proposal = admin::ClusterIntentProposal;

Result<std::vector<Proposal>> all_proposals(const Client& client) {
  return client.cluster_intent_proposal_list().send().context("list cluster intent proposals");
}

std::string disposition(const Proposal& proposal) {
  if (!proposal.approved_revision) return "pending";
  return fmt::format("approved as revision {}", *proposal.approved_revision);
}

Result<> proposals(Context& ctx) {
  const auto all = TRY(all_proposals(TRY(ctx.client())));
  if (TRY(emit(ctx.output, all))) return {};

  if (all.empty()) {
    println("(no cluster intent proposals)");
    return {};
  }

  // The first column holds the 36 characters of a whole uuid, so an id can be copied from the
  // table into `intent approve`.
  constexpr std::string_view ROW = "{:<36}  {:<5}  {:<28}  {:<25}  {}";
  println(ROW, "ID", "BASE", "FINGERPRINT", "PROPOSED AT", "DISPOSITION");
  for (const auto& each : all) {
    println(ROW, each.id, each.base_revision, each.answers_fingerprint,
            each.proposed_at.to_rfc3339(), disposition(each));
  }
  return {};
}

Result<Uuid> proposal_id(const Client& client, const Ref& ref) {
  // The list is passed as a callback, so it is requested only if the resolver calls for it.
  return resolve::id_or_pick(ref, "proposal", [&] {
    return client.cluster_intent_proposal_list().send().context("list proposals");
  });
}

Result<Proposal> pending_proposal(const Client& client, Uuid id) {
  // A resolved id is not taken as proof that the proposal exists: it is looked up in the list, and
  // an unknown one is refused.
  const auto all = TRY(all_proposals(client));
  const auto found = std::ranges::find(all, id, &Proposal::id);
  if (found == all.end()) return fail("no proposal {}", id);
  // The list also holds approved records, so these are turned away before the operator is asked
  // anything.
  if (found->approved_revision) {
    return fail("proposal {} was already approved as revision {}", id, *found->approved_revision);
  }
  return *found;
}

void print_summary(const Proposal& proposal, uint64_t active_revision) {
  println("proposal:     {}", proposal.id);
  println("fingerprint:  {}", proposal.answers_fingerprint);
  println("base:         revision {}", proposal.base_revision);
  println("plan hash:    {}", proposal.plan_hash);
  println("proposed at:  {}", proposal.proposed_at.to_display());

  // This warns and does not stop the command, because the server decides. With base 4 and active
  // revision 5 the text is printed and the approval still goes ahead to the question.
  if (proposal.base_revision != active_revision) {
    println(
        "WARNING: the active revision is {} — this proposal's base is stale and approval will be "
        "refused (409); re-propose against the new revision",
        active_revision);
  }
}

Result<admin::ClusterIntent> post_approval(const Client& client, const Proposal& proposal) {
  auto reply = client.cluster_intent_proposal_approve().proposal_id(proposal.id).send();
  // The active revision can also move after the summary was printed, so the conflict is explained
  // here as well; other failures keep their cause.
  if (!reply && client::error_status(reply.error()) == 409) {
    return fail("the committed intent moved past revision {}; re-propose against the new revision",
                proposal.base_revision);
  }
  return std::move(reply).context("approve the proposal");
}

struct Approve {
  Ref proposal;
  bool yes = false;
  bool no_wait = false;

  void declare(Args& a) {
    a.add(proposal, "<PROPOSAL>",
          "Proposal id from `intent propose` or `intent proposals`. Proposal uuid or prefix");
    a.add(yes, "--yes", "Skip the confirmation prompt");
    a.add(no_wait, "--no-wait", "Return after approval instead of watching convergence");
  }
};

Result<> approve(Context& ctx, const Approve& args) {
  const auto client = TRY(ctx.client());
  const auto proposal = TRY(pending_proposal(client, TRY(proposal_id(client, args.proposal))));
  // The active revision is fetched for its number alone, and if that fails the command ends before
  // anything is approved.
  print_summary(proposal, TRY(fetch_intent(client)).revision);

  // With `--yes` the question is never reached, so no terminal is needed. A "no" ends in success.
  if (!args.yes && !TRY(confirm("Approve this proposal and converge toward it?"))) {
    println("aborted; nothing approved");
    return {};
  }

  const auto active = TRY(post_approval(client, proposal));
  println("revision {} active ({})", active.revision, active.answers_fingerprint);
  // The number comes from the approval's reply and not from the earlier fetch: if the reply says
  // 5, a completed pass toward 4 must not end the watch.
  if (!args.no_wait) return watch_converge(client, ctx.clock, active.revision);

  println("convergence continues server-side; watch with: corveladm setup converge");
  return {};
}

}  // namespace
}  // namespace corveladm::intent

namespace corveladm::commands {

constinit const Command INTENT_PROPOSALS = command<intent::proposals>(
    "proposals", "List cluster-intent proposals, including approved records");

constinit const Command INTENT_APPROVE =
    command<intent::approve>("approve",
                             "Approve a pending proposal (root-only, audit-recorded), then watch "
                             "convergence toward the new revision");

}  // namespace corveladm::commands
