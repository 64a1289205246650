/*
 * Compares reply bodies with exact text first, then with what other programs make of them. piped()
 * runs jq or Python on a document and returns its output: jq confirms the compact form of the
 * answers, Python computes the plan's hash again and validates bodies against the published
 * schemas. The example sites are read by relative path, so these tests depend on the directory
 * they run in and on those tools being installed.
 */
#include <gtest/gtest.h>

#include "corvel-base/file.hpp"
#include "corvel-base/process.hpp"
#include "corvel-config-core/canonical/fingerprint.hpp"
#include "corvel-config-core/resolve/resolve.hpp"
#include "corvel-record/json.hpp"
#include "corvel-setupd/api/openapi.hpp"
#include "corvel-setupd/api/reply.hpp"

namespace corvel::setupd::api {
namespace {

// Only the body is compared, so the same Ok status does for each record.
std::string body_of(const auto& record) {
  return json_reply(Reply::Ok, record).body;
}

TEST(Replies, WriteEveryKeyCompactly) {
  // A reply record writes its unset optionals as null and its empty lists as [], so the page finds
  // each key present.
  EXPECT_EQ(body_of(InstallDefaults{}),
            R"({"resolvers":[],"assigned_server_uuid":null,"answers":null,"network":null})");
  // In a reply a Secret is written as its text, and unset strings appear as "".
  EXPECT_EQ(body_of(InstallResult{.credentials = {{.service = "sso", .password = Secret("pw")}}}),
            R"({"console_url":null,"console_address_url":null,"credentials":[{"service":"sso",)"
            R"("endpoint":"","username":"","password":"pw"}]})");
  EXPECT_EQ(
      body_of(PreflightResponse{.checks = {{.id = "dns",
                                            .status = CheckStatus::Info,
                                            .detail = "a\tb\x1b/é\x7f\"\\\n"}}}),
      "{\"checks\":[{\"id\":\"dns\",\"title\":\"\",\"status\":\"info\",\"detail\":\"a\\tb\\u001b/"
      "é\x7f\\\"\\\\\\n\"}],\"blocked\":false}");
}

// The facts are written as the snapshot has them: nothing absent or empty, never a null.
TEST(Replies, LeaveEmptyFactsOut) {
  EXPECT_EQ(body_of(config::Facts{}), "{}");
  // Zero, false and an identity that is set but empty count as present: igb1 keeps link_up and
  // speed_mbps, igb0 has neither. UINT64_MAX must come out in full digits, which a detour through
  // a double would round.
  config::Facts facts{
      .identity = config::Identity{},
      .memory_mib = 0,
      .nics = {{.name = "igb0"}, {.name = "igb1", .link_up = false, .speed_mbps = 0}},
      .disks = {{.device = "c0t0d0", .size_bytes = UINT64_MAX, .removable = true, .bus = "usb"}},
      .pool = config::PoolFact{.vdevs = {{.kind = "mirror"}}},
  };
  EXPECT_EQ(
      body_of(facts),
      R"({"identity":{},"memory_mib":0,"nics":[{"name":"igb0"},{"name":"igb1","link_up":false,)"
      R"("speed_mbps":0}],"disks":[{"device":"c0t0d0","size_bytes":18446744073709551615,)"
      R"("removable":true,"bus":"usb"}],"pool":{"vdevs":[{"kind":"mirror"}]}})");
}

// A failed start or exit is reported here with the program's error text, and the test goes on. The
// caller then compares whatever output there is, or "" when the program did not run.
std::string piped(std::vector<std::string> argv, std::string input) {
  auto run = run_process({.argv = std::move(argv), .input = std::move(input), .timeout = 60s});
  EXPECT_TRUE(run && run->status.success()) << (run ? run->err : run.error().joined());
  return run ? run->out : "";
}

/// A plan's hash as another program computes it from the plan on the wire: Python's canonical JSON
/// of it without findings and nulls.
constexpr std::string_view PYTHON_PLAN_HASH = R"(
import hashlib, json, sys
def bare(v):
    if isinstance(v, dict): return {k: bare(x) for k, x in v.items() if x is not None}
    if isinstance(v, list): return [bare(x) for x in v]
    return v
plan = json.load(sys.stdin)["plan"]
plan.pop("findings", None)
text = json.dumps(bare(plan), sort_keys=True, separators=(",", ":"), ensure_ascii=False)
print(hashlib.sha256(text.encode()).hexdigest(), end="")
)";

// What the page is shown and approves must be what `corveladm` writes and hashes.
TEST(Replies, CarryTheDocumentsAsTheOperatorProgramHasThem) {
  for (std::string_view site : {"single-node", "multi-node"}) {
    auto read = [&](std::string_view name) {
      // The path climbs three directories from the working directory to reach the examples.
      return read_file(fmt::format("../../../examples/{}/{}.json", site, name)).value();
    };
    auto answers = record::from_json<config::Answers>(read("answers")).value();
    auto facts = record::from_json<config::Facts>(read("facts")).value();

    InstallDefaults defaults{.answers = answers};
    // jq keeps the order of keys and drops the whitespace, so the compact writer must agree with
    // the pretty one in order, numbers and escapes.
    std::string written = piped({"jq", "-c", "."}, record::to_json_pretty(answers));
    // The doubled braces are literal and the single {} takes the answers. The substr cuts the
    // newline that jq ends its output with; for empty output the length wraps around and substr
    // still gives "".
    EXPECT_EQ(body_of(defaults),
              fmt::format(R"({{"resolvers":[],"assigned_server_uuid":null,"answers":{},)"
                          R"("network":null}})",
                          written.substr(0, written.size() - 1)))
        << site;

    // The hash is taken from the resolved plan with its findings still in it; the script removes
    // them before hashing, so plan_hash must not depend on them.
    config::Plan plan = config::resolve(answers, facts);
    PlanResponse reply{.plan = plan, .plan_hash = config::plan_hash(plan)};
    // The whole reply goes in, but the script reads only its "plan" key, so the hash is computed
    // from the wire form and not copied from plan_hash. It sorts the keys, so their order in the
    // body does not matter.
    EXPECT_EQ(piped({"/usr/bin/python3", "-c", std::string(PYTHON_PLAN_HASH)}, body_of(reply)),
              reply.plan_hash)
        << site;
  }
}

/// Validates each body against its schema with an independent validator. OpenAPI's `nullable` is
/// JSON Schema's null type.
constexpr std::string_view PYTHON_VALIDATE = R"(
import json, sys, jsonschema
given = json.load(sys.stdin)
def plain(schema):
    if isinstance(schema, list): return [plain(s) for s in schema]
    if not isinstance(schema, dict): return schema
    schema = {k: plain(v) for k, v in schema.items()}
    if schema.pop("nullable", False): schema = {"anyOf": [schema, {"type": "null"}]}
    return schema
root = {"components": {"schemas": plain(given["schemas"])}}
for name, body in given["replies"]:
    schema = dict(root, **{"$ref": "#/components/schemas/" + name})
    jsonschema.validate(json.loads(body), schema, cls=jsonschema.Draft7Validator)
print(len(given["replies"]), end="")
)";

// Gathers pairs of a schema name and a body, then validates them in one Python run. Records are
// given both filled and empty, so that optional fields are tried with a value and without.
TEST(Replies, FitTheirPublishedSchemas) {
  record::Array replies;
  auto add = [&](std::string_view name, std::string body) {
    // The body stays a string inside the array: the script parses the exact text a client would
    // receive.
    replies.push_back(record::Array{name, std::move(body)});
  };
  for (std::string_view site : {"single-node", "multi-node"}) {
    auto read = [&](std::string_view name) {
      return read_file(fmt::format("../../../examples/{}/{}.json", site, name)).value();
    };
    auto answers = record::from_json<config::Answers>(read("answers")).value();
    auto facts = record::from_json<config::Facts>(read("facts")).value();
    config::Plan plan = config::resolve(answers, facts);
    // Real plans from the example sites, with findings and system volumes filled in so that their
    // nested schemas are tried too.
    add("PlanResponse", body_of(PlanResponse{.plan = plan,
                                             .findings = plan.findings,
                                             .system_volumes = SystemVolumes{.swap_mib = 1}}));
    add("InstallDefaults",
        body_of(InstallDefaults{.resolvers = {"192.0.2.1"},
                                .answers = answers,
                                .network = NetworkDefaults{.address = "192.0.2.9"}}));
    add("Facts", body_of(facts));
  }
  add("PlanResponse", body_of(PlanResponse{}));
  // All its optionals are null here, which the schema accepts only where it marks them nullable.
  add("InstallDefaults", body_of(InstallDefaults{}));
  add("StatusResponse", body_of(StatusResponse{.state = InstallState::Failed}));
  add("PairResponse", body_of(PairResponse{.token = Secret("t")}));
  add("EventsResponse", body_of(EventsResponse{.events = {{.offset = 3, .line = "==> x"}}}));
  add("InstallResult", body_of(InstallResult{.credentials = {{.service = "corveld"}}}));
  add("PreflightResponse", body_of(PreflightResponse{.checks = {{.status = CheckStatus::Warn}}}));
  // The two bodies differ in shape: as the handlers' tests show, a 500 carries an error_code and a
  // 400 for bad input does not.
  add("ErrorReplyBody", error_reply(HttpError::internal_error("x"), "id").body);
  add("ErrorReplyBody", error_reply(HttpError::bad_request("x"), "id").body);

  record::Value given = record::Object{{"schemas", api_schemas()}, {"replies", replies}};
  // The script prints the count after its loop, and the first body that does not fit raises and
  // ends it with an error. Two sites with three bodies each and nine more make "15".
  EXPECT_EQ(piped({"/usr/bin/python3", "-c", std::string(PYTHON_VALIDATE)}, given.to_string()),
            std::to_string(replies.size()));
}

}  // namespace
}  // namespace corvel::setupd::api
