/*
 * Runs the single-node example through resolve and checks the handoff made from it. Each document
 * in the handoff must hash to the value stated beside it, which the tests work out again on their
 * own. The founder's server UUID is taken from the facts, and without a well-formed one there is
 * no handoff.
 */
#include "corveladm/setup/answers_handoff.hpp"

#include <gmock/gmock.h>

#include "corvel-base/file.hpp"
#include "corvel-config-core/canonical/canonical.hpp"
#include "corvel-config-core/resolve/resolve.hpp"
#include "corvel-crypto/digest.hpp"

namespace corveladm::setup {
namespace {

namespace config = corvel::config;

struct Documents {
  config::Answers answers;
  config::Facts facts;
  config::Plan plan;
};

// The path is relative, so the tests must start two directories below the one that holds the
// examples.
Documents single_node() {
  auto text = [](std::string_view name) {
    return read_file(fmt::format("../../examples/single-node/{}.json", name)).value();
  };
  Documents documents{.answers = config::answers_from_text(text("answers")).value(),
                      .facts = config::facts_from_text(text("facts")).value()};
  // The plan is resolved here, not read from a file, so it fits the answers and facts just loaded.
  documents.plan = config::resolve(documents.answers, documents.facts);
  return documents;
}

// Taken by value because normalizing changes the value in place. It has to come first: the hash is
// over the canonical text, which nulls could alter.
std::string hash_of(record::Value value) {
  config::normalize_nulls(value);
  return corvel::crypto::sha256_hex(config::canonicalize(value).value());
}

// The example's preview shows the words and hashes that the installer shows for the same documents.
TEST(AnswersHandoff, CarriesTheDocumentsThatItsHashesName) {
  const auto [answers, facts, plan] = single_node();
  const auto handoff = answers_handoff(answers, plan, facts).value();

  EXPECT_EQ(handoff.answers_fingerprint, "art-lair-void-81");
  EXPECT_EQ(handoff.answers_hash,
            "98100c89f2bbb50b2e67b3cc23ccc62ce3454848df66b0a63976b3ac085b6705");
  EXPECT_EQ(handoff.facts_hash, "5c71b29b9f614a210a2f7899aa25e2525004f4bb75e83098dc0347f3ade3357f");
  EXPECT_EQ(handoff.founder_server_uuid.to_string(), "5f0c1e52-7a43-4b8e-9d16-2c7b90e4a1d3");

  EXPECT_EQ(hash_of(handoff.canonical_answers), handoff.answers_hash);
  EXPECT_EQ(hash_of(handoff.facts_snapshot), handoff.facts_hash);
  // The plan hash leaves out the findings, though the plan handed over still has them. They are
  // taken from a copy, so the handoff stays as it was.
  auto without_findings = handoff.approved_plan;
  without_findings.as_object()->take("findings");
  EXPECT_EQ(hash_of(without_findings), handoff.plan_hash);
}

TEST(AnswersHandoff, NeedsTheFoundersServerUuid) {
  auto [answers, facts, plan] = single_node();
  // Two groups where a UUID has five, which is the count that the error reports.
  facts.identity->server_uuid = "5f0c1e52-7a43";
  EXPECT_EQ(answers_handoff(answers, plan, facts).error().joined(),
            "parse approved facts identity.server_uuid: invalid group count: expected 5, found 2");
  facts.identity.reset();
  EXPECT_EQ(answers_handoff(answers, plan, facts).error().message(),
            "approved facts have no identity.server_uuid");
}

}  // namespace
}  // namespace corveladm::setup
