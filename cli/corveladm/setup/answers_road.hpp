// The answers-driven road of a setup run: the document read, its plan resolved against this
// machine's facts (or a captured snapshot) and previewed behind the confirm gate, then checked
// against what the host can carry, identified by its hashes, lowered to the options that flags
// would give and handed to the bootstrap. Running the command is the approval: nothing is asked.
#pragma once

#include <string_view>

#include "corvel-config-core/answers/answers.hpp"
#include "corveladm/setup/opts.hpp"

namespace corveladm::setup {

/// Reads and decodes the document, and warns of the keys that the reader passed over.
Result<corvel::config::Answers> load_answers(const Path& path);

/// `source` names the document in the refusal of a blocked plan: its path, or the committed
/// intent's revision. Until the hand-over nothing on the host is changed.
Result<> run_answers(const corvel::config::Answers& answers, std::string_view source,
                     SetupOpts opts, SetupPhase phase);

}  // namespace corveladm::setup
