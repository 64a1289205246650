/*
 * Pins down what the record engine writes for the sample types, as JSON, YAML, debug text and
 * schemas. The text cases compare whole outputs, so a change in key order, spacing, escaping or
 * float digits fails here. The schema cases compare parsed values instead, with `json` turning the
 * expected text into one. One case hands the YAML to Python and compares what comes back, so it
 * needs an interpreter with the `yaml` module.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "corvel-base/process.hpp"
#include "corvel-record/debug.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/schema.hpp"
#include "corvel-record/tests/samples.hpp"
#include "corvel-record/yaml.hpp"

namespace samples {
namespace {

using record::Array;
using record::Object;
using record::Value;

// The user holds a non-ASCII letter and ends in a line break, which makes YAML choose a block and
// the debug form an escape.
Login login() {
  return {.user = "é\n",
          .token = "hunter2",
          .password = Secret("hunter3"),
          .targets = {Target::Any{}, Target::Rule{Action::Deny}}};
}

// The result is dereferenced unchecked, so the text must be valid JSON.
Value json(std::string_view text) {
  return *record::from_json(text);
}

TEST(Write, PrettyJson) {
  // The members go in as `b`, `a` and come out as `a`, `b`; empty containers stay on one line.
  EXPECT_EQ(record::to_json_pretty(Object{{"b", Array{1, Object{}}}, {"a", Array{}}}), R"({
  "a": [],
  "b": [
    1,
    {}
  ]
})");
}

TEST(Write, WhatJsonCannotHold) {
  EXPECT_EQ(record::to_json(std::vector{NAN, INFINITY}), "[null,null]");
  // The byte 0xFF never occurs in UTF-8, so a replacement character stands in for it.
  EXPECT_EQ(record::to_json(std::string("a\xFF")), "\"a\uFFFD\"");
}

TEST(Write, FloatsAreExactWhereTheirRecordSays) {
  Gauge gauge{.history = {0.8F}, .peak = 1e30F};
  EXPECT_EQ(
      record::to_json(gauge),
      R"({"ratio":0.10000000149011612,"history":[0.800000011920929],"peak":1.0000000150474662e30})");
  EXPECT_EQ(Value(gauge)["ratio"], Value::real(0.10000000149011612));
  // `member_of` converts the one field without its record, so it must look up the record's float
  // rule itself.
  EXPECT_EQ(record::member_of(gauge, "ratio"), Value::real(0.10000000149011612));
  EXPECT_EQ(*record::to_yaml(gauge),
            "ratio: 0.10000000149011612\nhistory:\n- 0.800000011920929\n"
            "peak: 1.0000000150474662e+30\n");
  // No record surrounds this vector, so the float gets its shortest text and not the digits of the
  // widened double.
  EXPECT_EQ(record::to_json(std::vector{0.1F}), "[0.1]");
  EXPECT_EQ(record::from_json<Gauge>(record::to_json(gauge)), gauge);
}

TEST(Write, YamlLayout) {
  // The `|` block keeps exactly one final line break, which is what the user has. Secrets appear
  // in full, for only the debug form masks them.
  EXPECT_EQ(*record::to_yaml(login()), R"(user: |
  é
token: hunter2
password: hunter3
targets:
- kind: any
- kind: rule
  action: deny
)");
  EXPECT_EQ(*record::to_yaml(Array{}), "[]\n");
  EXPECT_EQ(*record::to_yaml(std::optional<Port>{}), "null\n");
  // A YAML reader could take `1e3` and `0o7` for numbers, so they are quoted; the other two can
  // only be strings.
  EXPECT_EQ(*record::to_yaml(Array{"10.0.0.1", "1e3", "0o7", "4G"}),
            "- 10.0.0.1\n- '1e3'\n- '0o7'\n- 4G\n");
}

TEST(Write, AnotherParserReadsTheYamlAsTheJson) {
  // Plain, many of these texts would read as another type or upset the layout: booleans, dates,
  // indicators, edge spaces, control characters. 18446744073709551615 is the largest uint64_t.
  Value document = json(R"({"numbers": [1e30, 1.5e-9, 2.0, -3, 18446744073709551615], "texts": [
    "true", "1.0", "null", "0x1f", "", "~", "No", "on", "-1", "+.5", "1_000", "010", "12:30:45",
    ".inf", "<<", "=", "2026-01-31", "2026-01-31T08:00:00Z", "a: b", "a #b", "- a", "*a", "!a",
    "[a", "'", "\"", " a", "a ", "---", "...", "a\tb", "a\nb", "a\n", "a\n\n", "\n", " a\nb",
    "a \nb", "a\r\nb", "\u0000\u001b\u007f", "a\u0085b", "a\u2028b", "\ufeffa", "é😀"]})");
  Value as_keys;
  // Each text also becomes a key, since keys need the same care with quoting.
  for (const Value& text : document["texts"].elements()) as_keys.set(*text.as_string(), text);
  document.set("keys", as_keys);

  auto parsed = run_process({.argv = {"/usr/bin/python3", "-c",
                                      "import json, sys, yaml\n"
                                      "json.dump(yaml.safe_load(sys.stdin.buffer), sys.stdout)"},
                             .input = *record::to_yaml(document),
                             .timeout = 60s});
  ASSERT_TRUE(parsed && parsed->status.success());
  // Python escapes non-ASCII and spells floats its own way; parsing its output first evens that
  // out.
  EXPECT_EQ(json(parsed->out).to_string(), document.to_string());
}

TEST(Write, DebugFormMasksSecrets) {
  EXPECT_EQ(record::to_debug(login()),
            R"(Login { user: "é\n", token: Some("<redacted>"), password: "<redacted>", )"
            R"(targets: [Any, Rule { action: Deny }] })");
}

TEST(Write, PrettyDebugForm) {
  // The password is left unset, yet it must still show as redacted.
  Login login{
      .user = "a", .token = "hunter2", .targets = {Target::Any{}, Target::One{{.number = 22}}}};
  EXPECT_EQ(record::to_debug_pretty(login), R"(Login {
    user: "a",
    token: Some(
        "<redacted>",
    ),
    password: "<redacted>",
    targets: [
        Any,
        One(
            Port {
                number: 22,
                name: None,
                open: true,
            },
        ),
    ],
})");
  EXPECT_EQ(record::to_debug_pretty(std::vector<int32_t>{}), "[]");
  EXPECT_EQ(record::to_debug(std::map<std::string, std::optional<int32_t>>{{"a", 1}}),
            R"({"a": Some(1)})");
}

TEST(Schema, RecordsAndTheirDefinitions) {
  using Layers = std::map<std::string, std::optional<Layer>>;
  // Draft 7 ignores whatever stands beside a `$ref`, so the nullable layer needs an `anyOf` with
  // the null type.
  EXPECT_EQ(record::schema_of<Layers>(), json(R"({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "type": "object",
    "additionalProperties": {"anyOf": [{"$ref": "#/definitions/Layer"}, {"type": "null"}]},
    "definitions": {"Layer": {
      "type": "object",
      "required": ["number"],
      "additionalProperties": {"type": "integer", "format": "int32"},
      "properties": {
        "ref": {"type": ["string", "null"]},
        "number": {"type": "integer", "format": "uint16", "minimum": 0},
        "name": {"type": ["string", "null"], "description": "Its service."},
        "open": {"type": "boolean", "default": true}}}}})"));
}

TEST(Schema, UnionsEnumerationsAndRecursionInOpenApi) {
  record::Schemas schemas(record::Dialect::OpenApi3);
  EXPECT_EQ(schemas.use(*record::type_of<Tree>), json(R"({"$ref": "#/components/schemas/Tree"})"));
  // Only the side effect counts here: the definitions of both types are gathered in `schemas`.
  schemas.use(*record::type_of<std::pair<Target, State>>);

  const Object& found = schemas.definitions();
  // OpenAPI 3.0 has no null type and ignores siblings of a `$ref`, hence `nullable` beside an
  // `allOf` that wraps it.
  EXPECT_EQ(found["Tree"]["properties"]["next"],
            json(R"({"allOf": [{"$ref": "#/components/schemas/Tree"}], "nullable": true})"));
  EXPECT_EQ(found["Action"], json(R"({"type": "string", "enum": ["allow", "deny"]})"));
  EXPECT_EQ(found["State"]["oneOf"][0]["enum"], json(R"(["in_progress", "unknown"])"));
  EXPECT_EQ(found["State"]["oneOf"][1]["description"], "Not begun.");
  EXPECT_EQ(found["Target"]["oneOf"][3], json(R"({
    "type": "object",
    "required": ["kind", "action"],
    "properties": {"kind": {"type": "string", "enum": ["rule"]},
                   "action": {"$ref": "#/components/schemas/Action"}}})"));
}

}  // namespace
}  // namespace samples
