/*
 * Tests what an unattended install reads from its media, the approval that holds those files
 * against a plan, and the network settings saved from the console. Tests that need files of their
 * own write them through one fixture with a temporary directory, then load them and compare values
 * or exact messages. The approval test builds its plan replies by hand, while the last test runs
 * the example answers through the real planner.
 */
#include "corvel-setupd/service/install/media.hpp"

#include <gtest/gtest.h>

#include "corvel-config-core/facts/facts.hpp"
#include "corvel-setupd/service/install/plan_reply.hpp"
#include "corvel-setupd/service/network/console_network.hpp"

namespace corvel::setupd {
namespace {

constexpr std::string_view HASH = "$6$salt$digest";

// The directory lives as long as this object, so returned paths must not be used after it. A
// failed write marks the test as failed but still returns the path, because EXPECT does not stop
// the test.
struct Media {
  TempDir dir = TempDir::create().value();

  Path write(std::string_view name, std::string_view text) {
    const Path path = dir.path() / name;
    EXPECT_TRUE(write_atomic(path, text));
    return path;
  }
};

TEST(Unattended, ReadsTheTableAndItsArrayForm) {
  Media media;
  // Only the hash and the fingerprint are required; the URL stays unset and both switches default
  // to false. The fingerprint keeps its space and newline here, since trimming happens later, in
  // the approval.
  const auto minimal = media::load_unattended(media.write(
      "a.json",
      R"({"root_password_hash": "$6$salt$digest", "answers_fingerprint": " w-x-y-07\n"})"));
  ASSERT_TRUE(minimal) << minimal.error().joined();
  EXPECT_EQ(minimal->answers_fingerprint, " w-x-y-07\n");
  EXPECT_FALSE(minimal->callback_url);
  EXPECT_FALSE(minimal->accept_insecure_issuer);
  EXPECT_FALSE(minimal->adopt_existing_pool);

  // The keys stand in another order than in the array form, and an explicit null for the URL reads
  // the same as leaving it out.
  const auto full = media::load_unattended(
      media.write("b.json", R"({"answers_fingerprint": "a", "root_password_hash": "$6$s$h",
                   "callback_url": null, "accept_insecure_issuer": true, "adopt_existing_pool": true})"));
  ASSERT_TRUE(full) << full.error().joined();
  EXPECT_FALSE(full->callback_url);
  EXPECT_TRUE(full->accept_insecure_issuer);
  EXPECT_TRUE(full->adopt_existing_pool);

  // The array form goes by position, fingerprint first and hash second. The three optional values
  // may be left off the end.
  const auto array = media::load_unattended(media.write("c.json", R"(["a", "$6$s$h"])"));
  ASSERT_TRUE(array) << array.error().joined();
  EXPECT_EQ(array->answers_fingerprint, "a");
  EXPECT_EQ(array->root_password_hash, "$6$s$h");
}

// Columns count from 1 and point at the last character read. In the first case the misspelt key
// starts at column 62 and its closing quote is column 75; a missing field is reported at the
// closing brace, as in column 32 of the third case.
TEST(Unattended, RefusalsNameTheFileAndTheFault) {
  const struct {
    std::string_view text, message;
  } cases[] = {
      {R"({"answers_fingerprint": "a", "root_password_hash": "$6$s$h", "Callback_url": null})",
       "parse the unattended file at {}: unknown field `Callback_url`, expected one of "
       "`answers_fingerprint`, `root_password_hash`, `callback_url`, `accept_insecure_issuer`, "
       "`adopt_existing_pool` at line 1 column 75"},
      {R"({"answers_fingerprint": "a", "answers_fingerprint": "b"})",
       "parse the unattended file at {}: duplicate field `answers_fingerprint` at line 1 column "
       "50"},
      {R"({"root_password_hash": "$6$s$h"})",
       "parse the unattended file at {}: missing field `answers_fingerprint` at line 1 column 32"},
      {R"({"answers_fingerprint": "a"})",
       "parse the unattended file at {}: missing field `root_password_hash` at line 1 column 28"},
      {R"(["a"])",
       "parse the unattended file at {}: invalid length 1, expected struct Unattended with 5 "
       "elements at line 1 column 5"},
      {R"({"answers_fingerprint": "a", "root_password_hash": "$6$s$h", "adopt_existing_pool": null})",
       "parse the unattended file at {}: invalid type: null, expected a boolean at line 1 column "
       "88"},
      {R"(["a", "$6$s$h", null, false, false, 1])",
       "parse the unattended file at {}: trailing characters at line 1 column 37"},
      {R"({"answers_fingerprint": "a", "root_password_hash": "nope", "callback_url": "HTTPS://x"})",
       "{}: callback_url must be an http or https URL"},
      {R"({"answers_fingerprint": "a", "root_password_hash": "$6$s$h", "callback_url": ""})",
       "{}: callback_url must be an http or https URL"},
      {R"({"answers_fingerprint": "a", "root_password_hash": "$6$s$h\n"})",
       "{}: root_password_hash is not a crypt hash (expected $5$... or $6$...)"},
  };
  Media media;
  for (const auto& c : cases) {
    const Path path = media.write("u.json", c.text);
    const auto read = media::load_unattended(path);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().joined(), fmt::format(fmt::runtime(c.message), path.string())) << c.text;
  }
  // The smallest values that pass: three dollar signs for the hash and a URL with nothing after
  // its scheme.
  const auto http = media::load_unattended(media.write(
      "h.json",
      R"({"answers_fingerprint": "a", "root_password_hash": "$$$", "callback_url": "http://"})"));
  EXPECT_TRUE(http) << http.error().joined();
  const Path missing = media.dir.path() / "missing.json";
  EXPECT_TRUE(media::load_unattended(missing).error().joined().starts_with(
      fmt::format("read the unattended file at {}: ", missing.string())));
  // The lone byte 0xe9 is Latin-1, not UTF-8, so the load stops at the reading step and never
  // reaches the JSON parser.
  const Path latin1 = media.write("l.json", "{\"answers_fingerprint\": \"\xe9\"}");
  EXPECT_TRUE(media::load_answers(latin1).error().joined().starts_with(
      fmt::format("read the answers on the media at {}: ", latin1.string())));
  const Path broken = media.write("x.json", "{");
  EXPECT_TRUE(media::load_answers(broken).error().joined().starts_with(
      fmt::format("parse the answers on the media at {}: ", broken.string())));
}

// A hash needs a leading dollar sign and at least two more, whatever the scheme between them, so
// $$$ passes and $6$salt does not. A colon, which separates the fields of a shadow file, is
// refused, and so is white space, including the Unicode spaces U+00A0 and U+3000. The control byte
// 0x01 passes.
TEST(CryptHash, ChecksTheFormAlone) {
  const struct {
    std::string_view text;
    bool passes;
  } cases[] = {
      {"$$$", true},
      {"$6$salt$hash", true},
      {"$y$j9T$salt$hash", true},
      {"$1$a\x01$b", true},
      {"", false},
      {"$6$salt", false},
      {"6$salt$hash", false},
      {"$6$sa:lt$h", false},
      {"$6$salt$hash\n", false},
      {"$6$salt$ha sh", false},
      {"$6$salt$h\u00a0", false},
      {"$6$salt$h\u3000", false},
  };
  for (const auto& c : cases) EXPECT_EQ(storage::is_crypt_hash(c.text), c.passes) << c.text;
}

// Builds just the parts of a plan reply that the approval is tested on. Without an action the plan
// has no node at all, which covers the case where there is no storage to judge.
api::PlanResponse reply(std::optional<config::StorageAction> action, bool blocked,
                        std::optional<std::string> pool = std::nullopt) {
  api::PlanResponse reply;
  reply.answers_fingerprint = "stole-lift-doll-07";
  reply.blocked = blocked;
  if (action) {
    reply.plan.node.emplace();
    reply.plan.node->storage = config::StoragePlan{.action = action, .pool = pool};
  }
  return reply;
}

// An empty result means approval, and a text is the reason for refusing. When several reasons hold
// at once, the first of fingerprint, pool and findings is the one given.
TEST(Approval, FingerprintThenPoolThenFindings) {
  using config::StorageAction;
  const media::Unattended plain{.answers_fingerprint = " stole-lift-doll-07\n",
                                .root_password_hash = std::string(HASH)};
  media::Unattended adopting = plain;
  adopting.adopt_existing_pool = true;
  media::Unattended other = plain;
  // Surrounding spaces are ignored but case is not, so the capital S alone makes this a different
  // fingerprint.
  other.answers_fingerprint = " Stole-lift-doll-07 ";

  // The replies that expect this text name no pool, so it also fixes zones as the name shown by
  // default.
  const std::string pool_refusal =
      "this machine already has the ZFS pool \"zones\", and the installer has not changed "
      "anything. Detach the install media and restart the machine to boot the installed system, "
      "or set \"adopt_existing_pool\": true in corvel/unattended.json to install over the kept "
      "pool";
  EXPECT_EQ(media::approves(plain, reply(std::nullopt, false)), std::nullopt);
  EXPECT_EQ(media::approves(plain, reply(StorageAction::Create, false)), std::nullopt);
  EXPECT_EQ(media::approves(adopting, reply(StorageAction::Adopt, false)), std::nullopt);
  // The plan is blocked as well, yet the pool refusal comes first. With adoption allowed, the same
  // reply is refused further down for its findings.
  EXPECT_EQ(media::approves(plain, reply(StorageAction::Adopt, true)), pool_refusal);
  // A quote inside the pool name is escaped in the message: ta"nk is shown as "ta\"nk".
  EXPECT_EQ(media::approves(plain, reply(StorageAction::Adopt, false, "ta\"nk")),
            "this machine already has the ZFS pool \"ta\\\"nk\", and the installer has not "
            "changed anything. Detach the install media and restart the machine to boot the "
            "installed system, or set \"adopt_existing_pool\": true in corvel/unattended.json to "
            "install over the kept pool");
  EXPECT_EQ(media::approves(adopting, reply(StorageAction::Adopt, true)),
            "the plan for the answers on the media has blocking findings");
  // All three reasons hold here, and the fingerprint wins. Both fingerprints appear trimmed in the
  // message.
  EXPECT_EQ(media::approves(other, reply(StorageAction::Adopt, true)),
            "unattended.json approves answers Stole-lift-doll-07, but the answers on the media are "
            "stole-lift-doll-07");
}

TEST(ConsoleNetwork, ReadsWhatTheDialogueWroteAndNothingBroken) {
  Media media;
  const Path dir = media.dir.path();
  // Loading from a directory that does not exist gives an empty result.
  EXPECT_FALSE(netask::load(dir / "missing"));

  const netask::ConsoleNetwork typed{.link = "e1000g0",
                                     .mac = "02:00:00:00:00:01",
                                     .ip = "192.0.2.10",
                                     .prefix_len = 24,
                                     .gateway = std::nullopt,
                                     .resolvers = {"192.0.2.53"}};
  // Neither state nor nested exists yet, so saving has to create the whole path.
  ASSERT_TRUE(netask::save(dir / "state" / "nested", typed));
  EXPECT_EQ(netask::load(dir / "state" / "nested"), typed);
  // The file is indented by two spaces and writes an unset gateway as an explicit null instead of
  // dropping the key.
  EXPECT_NE(read_file(dir / "state" / "nested" / "console-network.json")
                .value()
                .find("\n  \"gateway\": null,\n"),
            std::string::npos);

  // Unlike the unattended file, unknown keys such as note are ignored here. An array needs exactly
  // six elements, so five and seven both fail. Addresses are not checked on loading, which is why
  // plain letters pass, but the prefix length must be a number that fits: 300, -1 and the string
  // "8" are refused.
  const struct {
    std::string_view text;
    bool read;
  } cases[] = {
      {R"({"link": "l", "ip": "i", "prefix_len": 8, "resolvers": [], "note": {"a": [1]}})", true},
      {R"({"link": "l", "mac": null, "ip": "i", "prefix_len": 8, "gateway": null, "resolvers": []})",
       true},
      {R"(["l", null, "i", 8, null, ["r"]])", true},
      {R"(["l", null, "i", 8, null])", false},
      {R"(["l", null, "i", 8, null, [], 1])", false},
      {R"({"link": "l", "ip": "i", "prefix_len": 300, "resolvers": []})", false},
      {R"({"link": "l", "ip": "i", "prefix_len": -1, "resolvers": []})", false},
      {R"({"link": "l", "ip": "i", "prefix_len": "8", "resolvers": []})", false},
      {R"({"link": "l", "ip": "i", "ip": "j", "prefix_len": 8, "resolvers": []})", false},
      {R"({"link": "l", "ip": "i", "prefix_len": 8})", false},
      {R"({"link": "l", "ip": "i", "prefix_len": 8, "resolvers": []} x)", false},
      {"{\"link\": \"\xff\", \"ip\": \"i\", \"prefix_len\": 8, \"resolvers\": []}", false},
  };
  for (const auto& c : cases) {
    media.write("console-network.json", c.text);
    EXPECT_EQ(netask::load(dir).has_value(), c.read) << c.text;
  }
}

}  // namespace
}  // namespace corvel::setupd

namespace corvel::setupd {
namespace {

TEST(MediaAnswers, KeysThatNoRecordNamesBecomeWarningsOfThePlanOutsideItsHash) {
  Media media;
  // The path is relative, so the test has to run from a working directory three levels below the
  // one that holds examples.
  const auto example = read_file("../../../examples/single-node/answers.json").value();
  const auto plain = media.write("plain.json", example);
  auto misspelt = example;
  // The longer search text picks the select that is followed by bus, and only its first 8
  // characters, the quoted key, are replaced. If the example changes and the text is no longer
  // found, replace throws std::out_of_range.
  misspelt.replace(misspelt.find("\"select\": { \"bus\""), 8, "\"selct\"");
  const auto skipping = media.write("misspelt.json", misspelt);

  std::vector<config::Finding> none, skipped;
  const auto answers = media::load_answers(plain, &none).value();
  const auto misspelt_answers = media::load_answers(skipping, &skipped).value();
  EXPECT_TRUE(none.empty());
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_EQ(skipped[0].path, "/nodes/0/storage/selct");
  EXPECT_EQ(skipped[0].severity, config::Severity::Warning);

  const auto facts =
      config::facts_from_text(read_file("../../../examples/single-node/facts.json").value())
          .value();
  // The skipped keys are passed in by the caller and land after the plan's own findings, so the
  // warning is the last one.
  const auto reply =
      server::plan_for(misspelt_answers, facts, false, "", {}, std::nullopt, skipped).value();
  EXPECT_EQ(reply.findings.back().path, "/nodes/0/storage/selct");
  // Planning the same answers without the skipped keys must give the same blocked flag and the
  // same hash: the warnings inform the reader but change neither.
  EXPECT_EQ(reply.blocked,
            server::plan_for(misspelt_answers, facts, false, "", {}, std::nullopt)->blocked);
  EXPECT_EQ(reply.plan_hash,
            server::plan_for(misspelt_answers, facts, false, "", {}, std::nullopt)->plan_hash);
}

}  // namespace
}  // namespace corvel::setupd
