#include "corveladm/setup/intent.hpp"

#include "corvel-admin-client/control.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-client-core/error.hpp"
#include "corveladm/release/cluster_channel.hpp"
#include "corveladm/session/session.hpp"

namespace corveladm::setup {
namespace {

/// A refusal with the API's error body and status 404: no intent is committed. A 404 without the
/// body (a proxy's page) says nothing of the intent.
bool nothing_committed(const Error& error) {
  const auto* reply = client::error_reply(error);
  return reply && reply->status == 404 && reply->is_record;
}

Result<> import_answers_handoff(const std::string& endpoint, const std::optional<Secret>& bearer,
                                const AnswersHandoff& handoff) {
  {
    const auto client = TRY(bearer_client(endpoint, bearer));
    print_raw("  importing approved genesis answers into the control plane\n");
    const admin::ClusterIntentBootstrapRequest request{
        .answers_fingerprint = handoff.answers_fingerprint,
        .answers_hash = handoff.answers_hash,
        .approved_plan = handoff.approved_plan,
        .canonical_answers = handoff.canonical_answers,
        .facts_hash = handoff.facts_hash,
        .facts_snapshot = handoff.facts_snapshot,
        .founder_server_uuid = handoff.founder_server_uuid,
        .plan_hash = handoff.plan_hash,
    };
    const auto committed = TRY(client.cluster_intent_bootstrap().body(request).send().context(
        "import approved genesis answers"));
    if (committed.answers_hash != handoff.answers_hash) {
      return fail("cluster-intent import did not echo the approved answers hash");
    }
  }

  const auto client = TRY(bearer_client(endpoint, bearer));
  const auto stored =
      TRY(client.cluster_intent_view().send().context("read back imported genesis answers"));
  if (stored.answers_hash != handoff.answers_hash || stored.plan_hash != handoff.plan_hash ||
      stored.facts_hash != handoff.facts_hash ||
      stored.founder_server_uuid != handoff.founder_server_uuid) {
    return fail(
        "cluster-intent read-back did not match the approved answers, plan, facts, and founder");
  }
  print_raw(fmt::format("  cluster intent revision {} committed ({})\n", stored.revision,
                        stored.answers_fingerprint));
  return {};
}

}  // namespace

Result<> verify_committed_intent(const Client& client, std::string_view endpoint,
                                 const AnswersHandoff& handoff) {
  auto intent = client.cluster_intent_view().send();
  if (!intent) {
    if (client::error_status(intent.error()) == 404) {
      return fail("no committed cluster intent at {} — run `corveladm setup bootstrap` first",
                  endpoint);
    }
    return std::move(intent).context("read the committed cluster intent").error();
  }
  if (intent->answers_hash != handoff.answers_hash) {
    return fail(
        "the committed cluster intent (revision {}, fingerprint {}) does not match this answers "
        "document (fingerprint {}); converge refuses on drift — converge with the committed "
        "answers, or wipe and re-run genesis to change them",
        intent->revision, intent->answers_fingerprint, handoff.answers_fingerprint);
  }
  println("  committed cluster intent revision {} ({}) matches this answers document",
          intent->revision, intent->answers_fingerprint);
  return {};
}

Result<> import_or_verify_intent(const std::string& endpoint, const std::optional<Secret>& bearer,
                                 const AnswersHandoff& handoff) {
  const auto client = TRY(bearer_client(endpoint, bearer));
  auto committed = client.cluster_intent_view().send();
  if (committed) {
    return verify_committed_intent(TRY(bearer_client(endpoint, bearer)), endpoint, handoff)
        .context("a prior bootstrap committed different answers");
  }
  if (!nothing_committed(committed.error())) {
    return std::move(committed).context("read the committed cluster intent").error();
  }
  return import_answers_handoff(endpoint, bearer, handoff)
      .context("import the approved answers (the intent commit)");
}

Result<std::optional<CommittedAnswers>> committed_intent_answers() {
  const auto session = Session::resolve(ConnectionOptions{});
  if (!session) return std::optional<CommittedAnswers>();

  const auto client = TRY(session->client());
  auto reply = client.cluster_intent_view().send();
  if (!reply && nothing_committed(reply.error())) return std::optional<CommittedAnswers>();
  const auto intent =
      TRY(std::move(reply).context("read the committed cluster intent ({})", session->base_url()));

  auto answers = TRY(corvel::config::answers_from_value(intent.canonical_answers)
                         .context("parse the committed cluster intent's canonical answers"));
  print_raw(fmt::format("  converging from the committed cluster intent: revision {} ({}) via {}\n",
                        intent.revision, intent.answers_fingerprint, session->base_url()));
  return CommittedAnswers{
      .answers = std::move(answers),
      .source = fmt::format("the committed cluster intent (revision {})", intent.revision)};
}

std::optional<std::string> cluster_channel_upstream_url() {
  const auto session = Session::resolve(ConnectionOptions{});
  if (!session) return std::nullopt;
  const auto client = session->client();
  if (!client) return std::nullopt;
  const auto entry = client->config_view().key(std::string(release::UPSTREAM_URL_KEY)).send();
  if (!entry) return std::nullopt;
  const auto url = entry->value.as_string();
  if (!url || url->empty()) return std::nullopt;
  return std::string(*url);
}

}  // namespace corveladm::setup
