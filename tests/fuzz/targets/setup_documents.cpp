// Setup documents, from their text to the preview. An input is {"answers": ..., "facts": ...}.

#include "corvel-config-core/canonical/canonical.hpp"
#include "corvel-config-core/preview/preview.hpp"
#include "corvel-config-core/resolve/resolve.hpp"
#include "corvel-config-core/schema.hpp"
#include "corvel-config-core/validate/validate.hpp"
#include "corvel-record/json.hpp"
#include "fuzz/target.hpp"

namespace corvel::fuzz {
namespace {

using namespace config;

/// An approval is a hash of these bytes, so saving and loading must not change them.
void require_stable(const Answers& answers) {
  const auto saved = record::to_json(answers);
  const auto loaded = answers_from_text(saved);
  require(loaded.has_value(), "saved answers can be loaded", saved);
  require(canonicalize_answers(*loaded) == canonicalize_answers(answers),
          "saved answers keep their hash", saved);
}

}  // namespace

void try_input(std::string_view input) {
  const auto documents = record::from_json(input);
  if (!documents) return;

  unknown_fields((*documents)["answers"]);
  const auto answers = answers_from_text((*documents)["answers"].to_string());
  if (!answers) return;

  require_stable(*answers);
  validate(*answers);
  draft_gaps(*answers);

  const auto facts = facts_from_text((*documents)["facts"].to_string());
  if (!facts) return;

  require_printable(render_preview(resolve(*answers, *facts)));
}

}  // namespace corvel::fuzz
