// Where every approval of an install goes through, from the page or from the install media: the
// plan reply it is checked against, and its start.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "corvel-config-core/answers/answers.hpp"
#include "corvel-config-core/facts/facts.hpp"
#include "corvel-setupd/api/decode.hpp"
#include "corvel-setupd/api/documents.hpp"
#include "corvel-setupd/service/context.hpp"
#include "corvel-setupd/service/storage/root_password.hpp"

namespace corvel::setupd {

/// A refusal that answers the client with this status and message.
Error refused(api::HttpError error);

/// A refusal whose message the client and the log both see.
Error refused(int status, std::string message);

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
