/*
 * Pins down what the request decoders accept and the exact words with which they refuse. Tables of
 * inputs run through the JSON body, content type, form and query decoders, and `outcome` flattens
 * most results to one comparable string. Separate tests look at the decoded values and at the list
 * of keys that were passed over. The messages are compared whole, so a change of wording, path or
 * column in a decoder shows up here.
 */
#include "corvel-setupd/api/decode.hpp"

#include <gtest/gtest.h>

#include "corvel-base/text.hpp"

namespace corvel::setupd::api {
namespace {

// Gives "ok" for a success, without its value, and otherwise the status and the text meant for the
// client, such as "400 unsupported content-type: text/plain".
template <class T>
std::string outcome(const Result<T>& decoded) {
  if (decoded) return "ok";
  const auto* refusal = decoded.error().template find<HttpError>();
  // An error that lacks an `HttpError` gets a text that no table expects, so the comparison fails
  // with the cause in view.
  if (!refusal) return "no HttpError: " + decoded.error().joined();
  return fmt::format("{} {}", refusal->status, refusal->external);
}

// `message` leaves out the status and the prefix common to JSON refusals, which `expect_refusals`
// adds; "ok" stands for a body that is accepted.
struct Case {
  std::string body;
  std::string message;
};

/// The bodies are written with ' for ", so that they stay readable; positions count bytes.
template <class Request>
void expect_refusals(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    // One byte replaces one byte, so the columns can be counted in the text as written. A body
    // here cannot contain a real apostrophe.
    std::string body = replace_all(c.body, "'", "\"");
    std::string expected = c.message == "ok" ? "ok" : "400 unable to parse JSON body: " + c.message;
    EXPECT_EQ(outcome(decode_json_body<Request>(body)), expected) << body;
  }
}

// Every refusal names the place where reading stopped, down to the member inside the answers.
TEST(JsonBody, RefusalsNameThePathAndPlace) {
  // A wrong value is placed at its last byte: in "{'pin': 5}" the 5 is byte 9. A missing field is
  // placed at the closing brace, and a duplicate at the end of the second key, before its value is
  // read. A record may also come as an array of its members, where a surplus element counts as
  // trailing characters. A byte order mark is refused at its first byte.
  expect_refusals<PairRequest>({
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{}", "missing field `pin` at line 1 column 2"},
      {"[]", "invalid length 0, expected struct PairRequest with 1 element at line 1 column 2"},
      // The PIN is a secret, so a wrong one is named by its kind alone.
      {"{'pin': 5}", "pin: invalid type: integer, expected a string at line 1 column 9"},
      {"{'pin':", "pin: EOF while parsing a value at line 1 column 7"},
      {"{'pin' 'x'}", "expected `:` at line 1 column 8"},
      {"null", "invalid type: null, expected struct PairRequest at line 1 column 4"},
      {"['1','2']", "trailing characters at line 1 column 6"},
      {"{'pin':'1','pin':'1'}", "duplicate field `pin` at line 1 column 16"},
      {"\xEF\xBB\xBF{'pin':'1'}", "expected value at line 1 column 1"},
  });
  // Paths join members with dots and array elements with an index, and "?" stands for a key that
  // could not be read. 4294967296 is one more than a u32 holds. The rule that a nic binding sets
  // exactly one source is checked at the binding's closing brace, column 40 for the empty one,
  // since only there is it known what was set.
  expect_refusals<PlanRequest>({
      {"{'answers':5}",
       "answers: invalid type: integer `5`, expected struct Answers at line 1 column 12"},
      {"{'answers':{'nodes':[{'storage':5}]}}",
       "answers.nodes[0].storage: invalid type: integer `5`, expected struct StorageSpec at line 1 "
       "column 33"},
      {"{'answers':{'nodes':[{'storage':{'vdevs':[{'kind':'mirror','kind':'mirror','disks':[]}]}}"
       "]}}",
       "answers.nodes[0].storage.vdevs[0]: duplicate field `kind` at line 1 column 65"},
      {"{'answers':{'nodes':[{'storage':{'vdevs':[{'kind':'mirror'}]}}]}}",
       "answers.nodes[0].storage.vdevs[0]: missing field `disks` at line 1 column 59"},
      {"{'answers':{'nodes':[{'storage':{'spares':4294967296}}]}}",
       "answers.nodes[0].storage.spares: invalid value: integer `4294967296`, expected u32 at line "
       "1 column 52"},
      {"{'answers':{'nodes':[{'storage':{'bootable':null}}]}}",
       "answers.nodes[0].storage.bootable: invalid type: null, expected a boolean at line 1 column "
       "48"},
      {"{'answers':{'nodes':null}}",
       "answers.nodes: invalid type: null, expected a sequence at line 1 column 24"},
      {"{'answers':{'nodes':[{'nics':{'admin':{'mac':'a','select':{}}}}]}}",
       "answers.nodes[0].nics.admin: nic binding sets more than one of `mac`, `select`, "
       "`aggregate`; use exactly one at line 1 column 61"},
      {"{'answers':{'nodes':[{'nics':{'admin':{}}}]}}",
       "answers.nodes[0].nics.admin: nic binding must set one of `mac`, `select`, or `aggregate` "
       "at line 1 column 40"},
      {"{'answers':{'nodes':[{'eligibility':[5]}]}}",
       "answers.nodes[0].eligibility[0]: expected value at line 1 column 38"},
      {"{'answers':{'nodes':[{'eligibility':[{'compute':1}]}]}}",
       "answers.nodes[0].eligibility[0].compute: invalid type: integer `1`, expected unit at line "
       "1 column 49"},
      // A fault in the definition is placed at the datacenter object's closing brace; one in
      // `ref`, or in the syntax, keeps its full path.
      {"{'answers':{'datacenter':{'name':5}}}",
       "answers.datacenter: invalid type: integer `5`, expected a string at line 1 column 35"},
      {"{'answers':{'datacenter':{'booter':{'pi':{'source':'x'}}}}}",
       "answers.datacenter: unknown variant `x`, expected `vesprix` or `vudideda-duzoz` at line 1 "
       "column 57"},
      {"{'answers':{'datacenter':{'networks':5}}}",
       "answers.datacenter: invalid type: integer `5`, expected a map at line 1 column 39"},
      {"{'answers':{'datacenter':[]}}",
       "answers.datacenter: invalid type: sequence, expected struct Datacenter at line 1 column "
       "25"},
      {"{'answers':{'datacenter':{'ref':{'rendezvous':5}}}}",
       "answers.datacenter.ref.rendezvous: invalid type: integer `5`, expected a string at line 1 "
       "column 47"},
      {"{'answers':{'datacenter':{'networks':{'admin':{'cidr':}}}}}",
       "answers.datacenter.networks.admin.cidr: expected value at line 1 column 55"},
      {"[{'nodes':[5]}]",
       "[0].nodes[0]: invalid type: integer `5`, expected struct NodeSection at line 1 column 12"},
      {"{'answers':{'a' 1}}", "answers: expected `:` at line 1 column 17"},
      {"{'answers':{,}}", "answers.?: key must be a string at line 1 column 13"},
  });
  // An array too short is noticed at its closing bracket, column 13, and a sixth element where it
  // starts, column 22. As with the PIN, a wrong root password is reported by kind, so the digits
  // 12345 must not appear in the message.
  expect_refusals<ApplyRequest>({
      {"[{},'h',null]",
       "invalid length 3, expected struct ApplyRequest with 5 elements at line 1 column 13"},
      {"[{},'h',null,'p','c','x']", "trailing characters at line 1 column 22"},
      {"{'answers':{},'plan_hash':'h','root_password':null}",
       "root_password: invalid type: null, expected a string at line 1 column 50"},
      {"{'answers':{},'plan_hash':'h','root_password':12345}",
       "root_password: invalid type: integer, expected a string at line 1 column 51"},
      {"{'answers':{},'root_password':'p'}", "missing field `plan_hash` at line 1 column 34"},
  });
  // A single element falls short of the two members, which is noticed at the closing bracket,
  // column 4.
  expect_refusals<PreflightRequest>({
      {"[{}]",
       "invalid length 1, expected struct PreflightRequest with 2 elements at line 1 column 4"},
  });
}

TEST(JsonBody, ReadsEitherFormAndLooksNoFurther) {
  auto apply = [](std::string_view body) {
    return decode_json_body<ApplyRequest>(replace_all(body, "'", "\""));
  };
  // The elements stand in member order: answers, plan hash, admin nic, root password, channel. The
  // last may be left off, so four are enough, where three were refused above. An unknown layout
  // name decodes to `Unknown` instead of failing, and the stray brace after the array is not read.
  auto short_array = apply("[{'nodes':[{'storage':{'layout':'raidz9'}}]},'h',null,'p'] {");
  // Asserted, not just expected, because the lines below dereference the result.
  ASSERT_TRUE(short_array) << short_array.error().joined();
  EXPECT_EQ(short_array->answers.nodes[0].storage->layout, config::PoolLayout::Unknown);
  EXPECT_EQ(short_array->channel, std::nullopt);
  EXPECT_EQ(short_array->root_password.expose(), "p");

  auto object = apply(
      "{'Answers':1,'answers':{'colour':[{}]},'plan_hash':'h','admin_nic_mac':null,"
      "'root_pass\\u0077ord':'p','channel':'edge','x':1,'x':2}\n\n{}");
  ASSERT_TRUE(object) << object.error().joined();
  EXPECT_EQ(object->answers, config::Answers{});
  EXPECT_EQ(object->admin_nic_mac, std::nullopt);
  EXPECT_EQ(object->channel, "edge");

  // A key that no record names is stepped over however deep its value nests.
  std::string deep = std::string(10'000, '[') + std::string(10'000, ']');
  // The pin comes after the nested value, so success shows that reading resumed at the right
  // place; otherwise the field would be missing.
  EXPECT_TRUE(decode_json_body<PairRequest>(R"({"x":)" + deep + R"(,"pin":"1"})"));
}

// The answers that a request carried may have keys that no record names; the reply does not
// say so, but a warning may.
TEST(JsonBody, ListsWhatItPassedOver) {
  std::vector<std::string> skipped;
  auto plan = decode_json_body<PlanRequest>(
      replace_all(
          "{'answers':{'colour':1,'datacenter':{'ref':{'x':1},'networks':{'admin':{'y':[]}},"
          "'definition':{}},'nodes':[['a',null,{'z':1}]]},'note':''}",
          "'", "\""),
      &skipped);
  ASSERT_TRUE(plan) << plan.error().joined();
  // The list follows the order of the body and gives full paths. The node is written as an array,
  // hence the index 2 before "z". "definition" counts as an unknown key of the datacenter, and "y"
  // keeps its full path although a fault in the networks is placed at the datacenter.
  EXPECT_EQ(skipped,
            (std::vector<std::string>{
                "answers.colour", "answers.datacenter.ref.x", "answers.datacenter.networks.admin.y",
                "answers.datacenter.definition", "answers.nodes[0][2].z", "note"}));
}

TEST(ContentType, OnlyJsonPasses) {
  // A missing header passes. Case, parameters and trailing blanks do not matter, and a "+json"
  // suffix is enough, but not after a second plus. The two form types have a message of their own,
  // which quotes the type in lower case and without its parameters. The byte 0x7f is a control
  // character, so that header is refused before its type is looked at.
  const std::pair<std::optional<std::string_view>, std::string_view> cases[] = {
      {std::nullopt, "ok"},
      {"application/json", "ok"},
      {"Application/JSON; charset=utf-8", "ok"},
      {"application/merge-patch+json", "ok"},
      {"application/json \t", "ok"},
      {"text/plain", "400 unsupported content-type: text/plain"},
      {"application/a+b+json", "400 unsupported content-type: application/a+b+json"},
      {"application/x-www-form-urlencoded",
       R"(400 expected content type "application/json", got "application/x-www-form-urlencoded")"},
      {"Multipart/Form-Data; boundary=x",
       R"(400 expected content type "application/json", got "multipart/form-data")"},
      {"application/json\x7f", "400 invalid content type: failed to convert header to a str"},
  };
  for (const auto& [header, expected] : cases) {
    EXPECT_EQ(outcome(check_content_type(header)), expected) << header.value_or("none");
  }
}

// No endpoint of the installer takes a form, but one that did would read it by the same rules.
TEST(FormBody, TakesTextMembersOnly) {
  // Unknown names are ignored and names are matched by case, so "Pin" leaves `pin` missing.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"pin=1&pin2=x", "ok"},
      {"pin=1&pin=1", "400 unable to parse URL-encoded body: duplicate field `pin`"},
      {"Pin=1", "400 unable to parse URL-encoded body: missing field `pin`"},
  };
  for (const auto& [body, expected] : cases) {
    EXPECT_EQ(outcome(decode_form_body<PairRequest>(body)), expected) << body;
  }
  // In a form "+" is a space and "%21" is "!", so "1+2%21" reads as "1 2!".
  EXPECT_EQ(decode_form_body<PairRequest>("pin=1+2%21")->pin.expose(), "1 2!");
  // "%7B%7D" decodes to "{}", which stays a string: a form value is not parsed as JSON, so a
  // member that is a struct cannot be filled from one.
  EXPECT_EQ(outcome(decode_form_body<PreflightRequest>("admin_nic_mac=&answers=%7B%7D")),
            R"(400 unable to parse URL-encoded body: answers: invalid type: string "{}", )"
            R"(expected struct Answers)");
}

TEST(EventsQuery, TakesOneOffsetAndIgnoresTheRest) {
  // The value is unescaped before it is parsed: "%2B12" becomes "+12", a valid 12, while a bare
  // "+12" becomes a space and 12, which is refused. 18446744073709551615 is the largest 64-bit
  // unsigned value, and one more is too large. A bare "offset" counts as an empty value, and empty
  // pairs are skipped.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "none"},
      {"offset=5", "5"},
      {"a=1&&offset=%2B12&b", "12"},
      {"offset=18446744073709551615", "18446744073709551615"},
      {"Offset=1", "none"},
      {"offset=", "cannot parse integer from empty string"},
      {"offset", "cannot parse integer from empty string"},
      {"offset=abc", "invalid digit found in string"},
      {"offset=-1", "invalid digit found in string"},
      {"offset=+12", "invalid digit found in string"},
      {"offset=%2B", "invalid digit found in string"},
      {"offset=18446744073709551616", "number too large to fit in target type"},
      {"offset=1&offset=1", "duplicate field `offset`"},
  };
  for (const auto& [query, expected] : cases) {
    auto decoded = decode_events_query(query);
    // Folds three outcomes into one text: the refusal's message, the offset, or "none" when the
    // query is accepted without one.
    std::string seen = !decoded          ? decoded.error().find<HttpError>()->external
                       : decoded->offset ? std::to_string(*decoded->offset)
                                         : "none";
    if (!decoded) EXPECT_EQ(decoded.error().find<HttpError>()->status, 400);
    // The prefix is added according to what happened, not to what the row meant. A wrong outcome
    // still fails: a refused "offset=5" would be compared with the prefix followed by "5".
    EXPECT_EQ(seen, decoded ? expected : fmt::format("unable to parse query string: {}", expected))
        << query;
  }
}

}  // namespace
}  // namespace corvel::setupd::api
