// `intent edit`: the committed document in the answers interview, then through the plan gate.
#include <new>

#include <unistd.h>

#include "corvel-config-tui/document/emit.hpp"
#include "corvel-config-tui/shell/shell.hpp"
#include "corvel-record/json.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/intent/commands.hpp"
#include "corveladm/commands/intent/committed.hpp"
#include "corveladm/commands/intent/document.hpp"
#include "corveladm/commands/intent/facts.hpp"
#include "corveladm/commands/intent/propose.hpp"

namespace corveladm::intent {
namespace {

namespace tui = corvel::config::tui;

struct Edit {
  FactsArgs facts;
  std::optional<Path> out;
  GateOptions gate;

  void declare(Args& a) {
    a.flatten(facts);
    a.add(out, "--out <FILE>",
          "Also write the accepted document to this file (an offline copy; the proposal is posted "
          "either way)");
    a.add(gate.yes, "--yes", "Skip the confirmation prompt after the interview");
  }
};

/// Facts only inform the interview, so it does without any that it cannot read.
std::optional<tui::FactsContext> facts_context(const admin::ClusterIntent& active,
                                               const ResolvedFacts& resolved) {
  // An absent facts_doc stands for the committed snapshot, which the active revision supplies
  // here. If that is absent too, null is converted like any other document.
  const auto document = resolved.facts_doc ? resolved.facts_doc : active.facts_snapshot;
  auto facts = record::from_value<corvel::config::Facts>(document.value_or(nullptr));
  // A document that does not convert to Facts costs the interview its facts but does not stop the
  // command, and the proposal still carries the document as it was read.
  if (!facts) return std::nullopt;
  return tui::FactsContext(std::move(*facts), resolved.source_label);
}

/// Caught here, an exception unwinds the shell, which gives the terminal back.
Result<> run_interview_task(tui::App& app) {
  try {
    return tui::shell::run(app);
  } catch (const std::bad_alloc&) {
    throw;  // the program's own out-of-memory error, once the shell has unwound
  } catch (const std::exception& exception) {
    return fail("interview task panicked: {}", exception.what());
  }
}

/// The document that the operator accepts, if any.
Result<std::optional<record::Value>> interview(const admin::ClusterIntent& active,
                                               const ResolvedFacts& facts) {
  auto seed = tui::seed_from(active.canonical_answers);
  if (!seed) return fail("cannot seed the interview from the committed intent: {}", seed.error());
  // The facts have to be in the seed before the seed is moved into the app below.
  seed->state.facts = facts_context(active, facts);

  auto origin = fmt::format("cluster intent revision {}", active.revision);
  auto app = tui::App::from_seed_for_accept(std::move(*seed), std::move(origin));
  TRY(run_interview_task(app));
  // Leaving without accepting is no error: the empty optional lets edit end in success with
  // nothing proposed.
  if (!app.accepted) return std::optional<record::Value>();
  return std::optional(tui::document_value(app.state));
}

Result<> edit(Context& ctx, const Edit& args) {
  // Checked before any request is made, so a piped run fails at once and is pointed to the
  // commands that need no terminal.
  if (!isatty(STDOUT_FILENO)) {
    return fail(
        "intent edit is an interactive TUI and stdout is not a terminal; use `intent export` + "
        "`intent propose --answers FILE` instead");
  }

  const auto client = TRY(ctx.client());
  // This one copy seeds the interview and is later handed to the plan gate, so both work from the
  // same revision even if another is approved while the interview is open.
  const auto active = TRY(fetch_intent(client));
  // Resolved before the interview opens, so that a facts file that cannot be read fails before the
  // operator has edited anything.
  const auto facts = TRY(resolve_facts(args.facts));

  const auto answers = TRY(interview(active, facts));
  if (!answers) {
    println("interview closed without accepting; nothing proposed");
    return {};
  }
  // The copy is written ahead of the proposal, so it remains if the gate then fails or the
  // operator declines. A failed write ends the command with nothing proposed.
  if (args.out) {
    TRY(write_document(*args.out, *answers));
    println("wrote the accepted document to {}", *args.out);
  }

  println("{}", facts.note_line);
  // For the committed snapshot, facts_doc is still absent here, although the interview took those
  // facts from `active`.
  return preview_and_propose(client, active, {.answers = *answers, .facts = facts.facts_doc},
                             args.gate);
}

}  // namespace
}  // namespace corveladm::intent

namespace corveladm::commands {

constinit const Command INTENT_EDIT = command<intent::edit>(
    "edit",
    "Edit the committed intent in the interview TUI, then propose the accepted document (the same "
    "gate as `intent propose`)");

}  // namespace corveladm::commands
