// The committed cluster intent: a series of immutable, numbered revisions, one of them active.
#pragma once

#include "corvel-admin-client/types/control.hpp"
#include "corveladm/names.hpp"

namespace corveladm::intent {

/// The active revision. A cluster that has none is a plain failure, not a "not found".
Result<admin::ClusterIntent> fetch_intent(const Client& client);

}  // namespace corveladm::intent
