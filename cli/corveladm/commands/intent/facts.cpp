/*
 * Chooses one of three sources of host facts and returns it with the words that describe it to the
 * operator. A named file is tried first, then live gathering; with neither flag the committed
 * snapshot stands, marked by an absent document.
 */
#include "corveladm/commands/intent/facts.hpp"

#include "corvel-args/args.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-facts/gather.hpp"
#include "corveladm/commands/intent/document.hpp"

namespace corveladm::intent {

void FactsArgs::declare(Args& a) {
  // The flags exclude each other, so the order of the tests in resolve_facts never has to settle a
  // conflict.
  a.add(facts, "--facts <FILE>",
        "Resolve against this facts document instead of the committed snapshot")
      .conflicts_with(gather);
  a.add(gather, "--gather", "Gather facts live on this machine (run on the founder)");
}

Result<ResolvedFacts> resolve_facts(const FactsArgs& args) {
  if (args.facts) {
    // The note gives the whole path, the label only the file name: `/srv/site/facts.json` is
    // labelled `facts.json`.
    return ResolvedFacts{
        .note_line = fmt::format("facts: {}", *args.facts),
        .source_label = from_utf8_lossy(args.facts->filename().native()),
        .facts_doc = TRY(read_document(*args.facts)),
    };
  }

  if (args.gather) {
    auto facts = TRY(corvel_facts::gather().context(
        "gather facts on this machine (--gather resolves against local hardware; run it on the "
        "founder)"));
    return ResolvedFacts{
        .note_line = "facts: gathered live on this machine",
        .source_label = "gathered from this machine",
        .facts_doc = corvel_facts::snapshot_document(facts),
    };
  }

  return ResolvedFacts{
      .note_line =
          "facts: committed snapshot (from the active revision's import; pass --gather on the "
          "founder or --facts FILE for fresher hardware truth)",
      .source_label = "committed facts snapshot",
  };
}

}  // namespace corveladm::intent
