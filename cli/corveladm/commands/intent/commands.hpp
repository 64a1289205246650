// The `intent` subtree: the committed configuration of the data center, and how it is changed.
#pragma once

#include "corveladm/names.hpp"

namespace corveladm::commands {

extern const Command INTENT;

extern const Command INTENT_SHOW;
extern const Command INTENT_EXPORT;
extern const Command INTENT_REVISIONS;
extern const Command INTENT_PROPOSALS;
extern const Command INTENT_PROPOSE;
extern const Command INTENT_EDIT;
extern const Command INTENT_APPROVE;

}  // namespace corveladm::commands
