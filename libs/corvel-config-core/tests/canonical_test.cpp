// The canonical form and the schemas, held against independent programs.

#include "corvel-config-core/canonical/canonical.hpp"

#include <gtest/gtest.h>

#include "corvel-base/process.hpp"
#include "corvel-config-core/canonical/fingerprint.hpp"
#include "corvel-config-core/schema.hpp"
#include "corvel-config-core/tests/documents.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/schema.hpp"

namespace corvel::config::test {
namespace {

using record::Value;

// Feeds `input` to the program on standard input and returns what it prints. When run_process
// itself returns an error, the joined error text takes the place of the output, so the caller's
// comparison fails and shows it. A failed exit status is a non-fatal expectation: the error output
// is logged and the printed output still goes back.
std::string output_of(std::vector<std::string> argv, std::string input) {
  auto result = run_process({.argv = std::move(argv), .input = std::move(input), .timeout = 60s});
  if (!result) return result.error().joined();
  EXPECT_TRUE(result->status.success()) << result->err;
  return result->out;
}

// UTF-8 mode makes Python read and write UTF-8 whatever the locale; without it the unescaped
// characters that independent_bytes prints could fail to encode.
std::string python(const char* script, std::string input) {
  return output_of({"/usr/bin/python3", "-X", "utf8", "-c", script}, std::move(input));
}

// Drops a top-level `findings` member, which a plan's hash does not cover; a document without one
// is written whole. Python sorts the keys by code point.
std::string independent_bytes(std::string document) {
  return python(R"(
import json, sys
document = json.load(sys.stdin)
document.pop("findings", None)
sys.stdout.write(json.dumps(document, sort_keys=True, separators=(",", ":"), ensure_ascii=False))
)",
                std::move(document));
}

// The tool prints 64 hex digits and then a file name, so the cut keeps just the digest.
std::string sha256sum(std::string bytes) {
  return output_of({"sha256sum"}, std::move(bytes)).substr(0, 64);
}

/// A "+" for each document that the schema accepts, and a "-" for each that it does not.
std::string verdicts(const Value& schema, record::Array documents) {
  // A boolean indexes the string: False is 0 and gives "-", True is 1 and gives "+". check_schema
  // comes first and raises on a malformed schema, so the script fails instead of judging documents
  // by it.
  return python(R"(
import json, sys
from jsonschema import Draft7Validator
schema, documents = json.load(sys.stdin)
Draft7Validator.check_schema(schema)
sys.stdout.write("".join("-+"[Draft7Validator(schema).is_valid(each)] for each in documents))
)",
                Value(record::Array{schema, std::move(documents)}).to_string());
}

// Python reads the raw text while the library hashes typed answers, so equality also shows that
// reading the example into its types loses nothing.
TEST(Canonical, BytesAndHashesEqualThoseOfIndependentPrograms) {
  std::string answers_text = example("single-node/answers");
  std::string facts_text = example("single-node/facts");
  Answers answers = *answers_from_text(answers_text);
  Plan plan = resolve(answers, *facts_from_text(facts_text));

  EXPECT_EQ(canonicalize_answers(answers), independent_bytes(answers_text));
  EXPECT_EQ(answers_hash(answers), sha256sum(independent_bytes(answers_text)));
  EXPECT_EQ(plan.answers_hash, answers_hash(answers));
  EXPECT_EQ(plan.answers_fingerprint, answers_fingerprint(answers));
  EXPECT_EQ(plan.facts_hash, sha256sum(independent_bytes(facts_text)));

  Plan large = example_plan("multi-node");
  // Without findings in this plan, the comparison below could not show that the hash leaves them
  // out.
  ASSERT_FALSE(large.findings.empty());
  EXPECT_EQ(plan_hash(large), sha256sum(independent_bytes(record::to_json_pretty(large))));
}

// The raw string keeps the escapes for both parsers to decode. The keys must come out as A, a, ab,
// z, é; the surrogate pair becomes one character, and the two long numbers are the largest
// unsigned and the smallest signed 64-bit integer.
TEST(Canonical, EscapesAndKeyOrderEqualThoseOfAnIndependentWriter) {
  std::string text = R"({"é":"\u00e9\ud83d\ude00\u2028","z":"/\u007f","ab":"\b\t\n\f\r\u0001\u001f",
      "a":"\"\\","A":[18446744073709551615,-9223372036854775808,0,true,null,{},[]]})";
  EXPECT_EQ(canonicalize(*record::from_json(text)).value(), independent_bytes(text));
}

TEST(Canonical, TheHashIgnoresTheSpellingOfADocumentButNotItsContent) {
  auto hash = [](std::string_view text) { return answers_hash(*answers_from_text(text)); };
  std::string expected = hash(R"({"config_version":"0.1","nodes":[{"id":"a","hostname":"b"}]})");

  EXPECT_EQ(hash(R"({ "nodes": [ {"hostname": "\u0062", "match": null, "id": "a", "nics": {}} ],
                      "secrets": null, "config_version": "0.1" })"),
            expected);
  // The same two values with their keys exchanged must give another hash.
  EXPECT_NE(hash(R"({"config_version":"0.1","nodes":[{"id":"b","hostname":"a"}]})"), expected);
}

// A null in an array stays, as its removal would shift the elements after it. `sealed` goes from
// the top-level `secrets` but stays under `b`.
TEST(Canonical, NormalisingDropsNullMembersAndSealedSecrets) {
  Value value =
      json("{'b':{'sealed':1},'a':[null,{'c':null}],'secrets':{'sealed':'x','mode':'m'}}");
  normalize(value);
  EXPECT_EQ(value, json("{'a':[null,{}],'b':{'sealed':1},'secrets':{'mode':'m'}}"));
}

// 2.0 is refused although its value is whole, and the check reaches numbers nested in arrays and
// objects.
TEST(Canonical, RefusesNumbersThatAreNotIntegers) {
  auto bytes = canonicalize(json("{'a':[1,{'b':2.0}]}"));
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().message(),
            "non-integer number 2.0 cannot be canonicalized (integers only, D6)");
}

// Literal words pin the derivation: a change in the hashed bytes shows here, even where a test
// that computes both sides with the library would still pass.
TEST(Fingerprint, KnownVectors) {
  EXPECT_EQ(fingerprint_words("abc"), "stole-lift-doll-07");
  EXPECT_EQ(answers_fingerprint(Answers{}), "jab-balmy-upon-03");
}

// Each sign stands for one document in list order: the shipped examples come first and pass, and
// the small documents after them each carry a fault.
TEST(Schemas, AnIndependentValidatorAcceptsTheExamplesAndTheirPlansAndRefusesFaults) {
  EXPECT_EQ(verdicts(answers_schema(),
                     {json(example("single-node/answers")), json(example("multi-node/answers")),
                      json("{'nodes':[{'nics':{'a':{}}}]}"),
                      json("{'datacenter':{'networks':{'a':{'cn_range':['x']}}}}"),
                      json("{'datacenter':{'booter':{'pi':{}}}}")}),
            "++---");
  EXPECT_EQ(verdicts(facts_schema(),
                     {json(example("single-node/facts")), json(example("multi-node/facts")),
                      json("{'memory_mib':-1}"), json("{'nics':[{}]}")}),
            "++--");
  // The accepted documents are plans that the resolver has just made, so the schema is held
  // against real output.
  EXPECT_EQ(verdicts(record::schema_of<Plan>(),
                     {example_plan("single-node"), example_plan("multi-node"),
                      json("{'impact':[{'kind':'a','id':'b','action':'c'}]}")}),
            "++-");
}

}  // namespace
}  // namespace corvel::config::test
