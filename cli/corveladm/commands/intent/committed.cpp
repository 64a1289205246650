/*
 * Reads committed intent revisions from the control plane and presents them in three ways: as a
 * summary, as the canonical answers document and as a table of revisions. The summary and the
 * export share one fetch, which takes the active revision unless a number is given and turns a 404
 * into a message of its own. The summary and the table first offer their data to emit and print
 * text only when it declines; the export has no such step, since what it writes is JSON already.
 */
#include "corveladm/commands/intent/committed.hpp"

#include "corvel-admin-client/control.hpp"
#include "corvel-base/text.hpp"
#include "corvel-client-core/error.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/intent/commands.hpp"
#include "corveladm/commands/intent/document.hpp"

namespace corveladm::intent {

Result<admin::ClusterIntent> fetch_intent(const Client& client) {
  auto reply = client.cluster_intent_view().send();
  // A 404 here means that nothing has been committed, so a fresh failure takes its place; other
  // errors keep their cause and gain the context below.
  if (!reply && client::error_status(reply.error()) == 404) {
    return fail(
        "no committed cluster intent: this cluster has not completed an answers-driven bootstrap");
  }
  return std::move(reply).context("fetch cluster intent");
}

namespace {

Result<admin::ClusterIntent> fetch_intent_or_revision(const Client& client,
                                                      std::optional<uint64_t> revision) {
  // Without a number the request goes through the call for the active revision, and its message
  // about bootstrap applies.
  if (!revision) return fetch_intent(client);

  auto reply = client.cluster_intent_revision_view().revision(*revision).send();
  // The 404 now speaks of the number asked for: `--revision 7` gives "cluster intent revision 7
  // does not exist".
  if (!reply && client::error_status(reply.error()) == 404) {
    return fail("cluster intent revision {} does not exist", *revision);
  }
  return std::move(reply).context("fetch cluster intent revision");
}

struct Show {
  std::optional<uint64_t> revision;

  void declare(Args& a) {
    a.add(revision, "--revision <REVISION>", "Inspect this revision instead of the active one");
  }
};

Result<> show(Context& ctx, const Show& args) {
  const auto intent = TRY(fetch_intent_or_revision(TRY(ctx.client()), args.revision));
  if (TRY(emit(ctx.output, intent))) return {};

  // The mark depends on how the revision was asked for, not on a comparison: `--revision 5` prints
  // a bare 5 even while 5 is active.
  println("revision:        {}{}", intent.revision, args.revision ? "" : " (active)");
  println("fingerprint:     {}", intent.answers_fingerprint);
  println("imported at:     {}", intent.imported_at.to_display());
  println("config version:  {}", text_or(intent.config_version, "-"));
  println("answers hash:    {}", intent.answers_hash);
  println("plan hash:       {}", intent.plan_hash);
  println("facts hash:      {}", intent.facts_hash);
  println("founder:         {}", intent.founder_server_uuid);
  return {};
}

struct Export {
  std::optional<uint64_t> revision;
  std::optional<Path> out;

  void declare(Args& a) {
    a.add(revision, "--revision <REVISION>", "Export this revision instead of the active one");
    a.add(out, "--out <FILE>", "Write to this file instead of stdout");
  }
};

Result<> export_(Context& ctx, const Export& args) {
  const auto intent = TRY(fetch_intent_or_revision(TRY(ctx.client()), args.revision));
  // Only the document goes to stdout, with the line feed that document_text adds, so redirected
  // output is still plain JSON.
  if (!args.out) {
    print_raw(document_text(intent.canonical_answers));
    return {};
  }

  TRY(write_document(*args.out, intent.canonical_answers));
  println("wrote revision {} ({}) to {}", intent.revision, intent.answers_fingerprint, *args.out);
  return {};
}

Result<> revisions(Context& ctx) {
  const auto client = TRY(ctx.client());
  const auto all =
      TRY(client.cluster_intent_revision_list().send().context("list cluster intent revisions"));
  if (TRY(emit(ctx.output, all))) return {};

  // An empty list is a normal answer here and ends in success, where show and export fail for want
  // of an active revision.
  if (all.empty()) {
    println("(no committed cluster intent)");
    return {};
  }

  // Heading and rows share this format, so a changed width keeps them aligned.
  constexpr std::string_view ROW = "{:<9}  {:<28}  {:<25}  {}";
  println(ROW, "REVISION", "FINGERPRINT", "IMPORTED AT", "VERSION");
  for (const auto& each : all) {
    println(ROW, each.revision, each.answers_fingerprint, each.imported_at.to_rfc3339(),
            text_or(each.config_version, "-"));
  }
  return {};
}

}  // namespace
}  // namespace corveladm::intent

namespace corveladm::commands {

constinit const Command INTENT_SHOW =
    command<intent::show>("show",
                          "Summarize the committed cluster intent (or one immutable revision): "
                          "fingerprint words, hashes, import time");

constinit const Command INTENT_EXPORT =
    command<intent::export_>("export",
                             "Write the committed canonical answers document — for disaster "
                             "recovery, diffing deployed reality, editing toward a proposal, or "
                             "templating the next site (corvel-cloud-installer-design.md §4.5)");

constinit const Command INTENT_REVISIONS = command<intent::revisions>(
    "revisions", "List immutable cluster-intent revisions, newest first");

}  // namespace corveladm::commands
