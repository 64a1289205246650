#include "corveladm/commands/intent/facts.hpp"

#include "corvel-args/args.hpp"
#include "corvel-base/unicode.hpp"
#include "corveladm/commands/intent/document.hpp"

namespace corveladm::intent {

void FactsArgs::declare(Args& a) {
  a.add(facts, "--facts <FILE>",
        "Resolve against this facts document instead of the committed snapshot");
}

Result<ResolvedFacts> resolve_facts(const FactsArgs& args) {
  if (!args.facts) {
    return ResolvedFacts{
        .note_line =
            "facts: committed snapshot (from the active revision's import; pass --gather on the "
            "founder or --facts FILE for fresher hardware truth)",
        .source_label = "committed facts snapshot",
    };
  }

  return ResolvedFacts{
      .note_line = fmt::format("facts: {}", *args.facts),
      .source_label = from_utf8_lossy(args.facts->filename().native()),
      .facts_doc = TRY(read_document(*args.facts)),
  };
}

}  // namespace corveladm::intent
