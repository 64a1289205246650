// The endpoints that carry an install from review to approval and on to its result: this
// machine's facts, the defaults it can suggest, the plan of an answers document, its approval, a
// retry after a failure, and what the finished install hands over.
#pragma once

#include <optional>
#include <string>

#include "corvel-setupd/service/http/operations.hpp"
#include "corvel-setupd/service/storage/root_password.hpp"

namespace corvel::setupd {

void bind_install_operations(Handlers& handlers);

/// This machine's facts, from `--facts` or gathered, with its kept server UUID.
Result<config::Facts> load_facts(const Ctx& ctx);

/// The plan reply for these answers on this machine, with its system volumes.
Result<api::PlanResponse> plan_reply(const Ctx& ctx, const config::Answers& answers,
                                     const config::Facts& facts, bool accept_insecure_issuer,
                                     const std::vector<config::Finding>& skipped_keys);

/// What an approval carries besides its answers and plan.
struct Approval {
  std::optional<std::string> admin_nic_mac;
  storage::RootPassword root_password;
  bool accept_insecure_issuer = false;
  std::optional<std::string> channel;
  /// The event log's words for who approved: "Plan approved".
  std::string reason;
};

/// Checks the approval, moves the install from awaiting approval to applying, and starts the run
/// without waiting for it. A refusal changes nothing.
Result<> start_apply(Ctx& ctx, config::Answers answers, config::Facts facts,
                     const api::PlanResponse& reply, Approval approval);

}  // namespace corvel::setupd
