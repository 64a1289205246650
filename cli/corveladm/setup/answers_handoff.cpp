#include "corveladm/setup/answers_handoff.hpp"

#include "corvel-config-core/canonical/canonical.hpp"
#include "corvel-config-core/canonical/fingerprint.hpp"
#include "corvel-record/json.hpp"

namespace corveladm::setup {

namespace config = corvel::config;

Result<AnswersHandoff> answers_handoff(const config::Answers& answers, const config::Plan& plan,
                                       const config::Facts& facts) {
  auto canonical = TRY(record::from_json(config::canonicalize_answers(answers))
                           .context("parse canonical approved answers"));

  const auto* server_uuid = facts.identity ? &facts.identity->server_uuid : nullptr;
  if (!server_uuid || !*server_uuid) return fail("approved facts have no identity.server_uuid");
  const auto founder =
      TRY(Uuid::parse(**server_uuid).context("parse approved facts identity.server_uuid"));

  return AnswersHandoff{
      .canonical_answers = std::move(canonical),
      .answers_hash = config::answers_hash(answers),
      .answers_fingerprint = config::answers_fingerprint(answers),
      .plan_hash = config::plan_hash(plan),
      .approved_plan = record::to_value(plan),
      .facts_hash = config::facts_hash(facts),
      .facts_snapshot = record::to_value(facts),
      .founder_server_uuid = founder,
  };
}

}  // namespace corveladm::setup
