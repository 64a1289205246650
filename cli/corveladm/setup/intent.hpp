// Setup and the control plane's cluster intent: the genesis import of the approved answers with
// its proof that they were stored as approved, and the committed answers that a converge works
// from. Also the release channel that the cluster's configuration records.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "corvel-base/secret.hpp"
#include "corvel-config-core/answers/answers.hpp"
#include "corvel-record/value.hpp"
#include "corveladm/names.hpp"

namespace corveladm::setup {

/// The approved genesis record, handed from the answers road to the bootstrap.
struct AnswersHandoff {
  /// The approved answers in their definition form.
  record::Value canonical_answers;
  std::string answers_hash;
  std::string answers_fingerprint;
  std::string plan_hash;
  record::Value approved_plan;
  std::string facts_hash;
  record::Value facts_snapshot;
  Uuid founder_server_uuid;
};

/// Imports the answers as the first cluster intent, and proves by the echo and a read-back that
/// the control plane stored them; where an intent is committed already, only checks that it was
/// made from the same answers.
Result<> import_or_verify_intent(const std::string& endpoint, const std::optional<Secret>& bearer,
                                 const AnswersHandoff& handoff);

/// Refuses a committed intent made from other answers than the handoff's.
Result<> verify_committed_intent(const Client& client, std::string_view endpoint,
                                 const AnswersHandoff& handoff);

struct CommittedAnswers {
  corvel::config::Answers answers;
  /// "the committed cluster intent (revision N)"
  std::string source;
};

/// The committed intent's answers, through the operator's own session; nothing when no session
/// can be resolved or nothing is committed.
Result<std::optional<CommittedAnswers>> committed_intent_answers();

/// The cluster configuration's "channel.upstream_url", exactly as stored; nothing on any failure
/// and for a value that is not a non-empty string.
std::optional<std::string> cluster_channel_upstream_url();

}  // namespace corveladm::setup
