// The endpoints that carry an install from review to approval: this machine's facts, the defaults
// it can suggest, and the plan of an answers document.
#pragma once

#include "corvel-setupd/service/operations.hpp"

namespace corvel::setupd {

void bind_install_operations(Handlers& handlers);

/// This machine's facts, from `--facts` or gathered, with its kept server UUID.
Result<config::Facts> load_facts(const Ctx& ctx);

/// The plan reply for these answers on this machine, with its system volumes.
Result<api::PlanResponse> plan_reply(const Ctx& ctx, const config::Answers& answers,
                                     const config::Facts& facts, bool accept_insecure_issuer,
                                     const std::vector<config::Finding>& skipped_keys);

}  // namespace corvel::setupd
