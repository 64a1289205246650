// The endpoints that carry an install from review to approval and on to its result: this
// machine's facts, the defaults it can suggest, the plan of an answers document, its approval, a
// retry after a failure, and what the finished install hands over.
#pragma once

#include "corvel-setupd/service/http/operations.hpp"

namespace corvel::setupd {

void bind_install_operations(Handlers& handlers);

/// This machine's facts, from `--facts` or gathered, with its kept server UUID.
Result<config::Facts> load_facts(const Ctx& ctx);

}  // namespace corvel::setupd
