// The answers-driven road of a setup run, as far as this build takes it: the document read, its
// plan resolved against this machine's facts (or a captured snapshot) and previewed behind the
// confirm gate.
#pragma once

#include <string_view>

#include "corvel-config-core/answers/answers.hpp"
#include "corveladm/commands/setup/opts.hpp"

namespace corveladm::setup {

/// Reads and decodes the document, and warns of the keys that the reader passed over.
Result<corvel::config::Answers> load_answers(const Path& path);

/// `source` names the document in the refusal of a blocked plan: its path, or the committed
/// intent's revision.
Result<> run_answers(const corvel::config::Answers& answers, std::string_view source,
                     const SetupOpts& opts);

}  // namespace corveladm::setup
