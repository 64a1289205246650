/*
 * Checks the JSON Schemas made from record declarations, in wording and in validity. Node and the
 * small types around it supply one member for each rule, and the tests build schemas from them
 * under different settings, then compare parts with literal JSON. Whole schemas also go to
 * Python's jsonschema, which judges them against draft-07 on its own. That step needs
 * /usr/bin/python3 with the module installed; without it those expectations fail rather than being
 * skipped.
 */
#include "corvel-record/schema.hpp"

#include <gtest/gtest.h>

#include "corvel-base/address.hpp"
#include "corvel-base/process.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/one_of.hpp"
#include "corvel-record/table.hpp"
#include "corvel-record/tests/samples.hpp"

namespace published {
namespace {

using namespace corvel;
using record::Array;
using record::Object;
using record::SchemaSettings;
using record::Value;

/// An externally tagged union with every kind of alternative.
struct Update {
  // An empty alternative has no members to carry, so its schema is a string and not an object.
  struct Fenced {};
  struct Converged {};
  struct Drained {
    std::vector<uint32_t> observers;
    CORVEL_DESCRIBED;
  };
  struct Removed {};
  CORVEL_ONE_OF(Update, Fenced, Drained, Converged, Removed);
};

struct Policy {
  uint32_t timeout_hours = 4;
  CORVEL_DESCRIBED;
};

struct Peer {
  std::string name;
  CORVEL_DESCRIBED;
};

namespace other {
// Shares its name with the Peer above on purpose, so that two different types compete for one
// definition name.
struct Peer {
  uint8_t rank = 0;
  CORVEL_DESCRIBED;
};
}  // namespace other

/// A record of the data model, with one member of each form.
struct Node {
  uint32_t vcpus = 0;
  std::string name;
  std::optional<Ipv4Addr> admin_ip;
  std::optional<std::string> note;
  bool enabled = true;
  // The 5 must not show up in the schema: the table entry says no_schema_default.
  uint64_t limit = 5;
  Value extra;
  Value meta;
  std::optional<Value> more;
  // Its format is overridden in the table, so the schema says "uint" where a uint64_t would give
  // "uint64".
  uint64_t members = 0;
  Policy policy;
  float ratio = 0.8F;
  std::optional<Peer> peer;
  other::Peer second;
  Update update;
  CORVEL_DESCRIBED;
};

CORVEL_RECORD(Update::Drained, FIELD(observers));
// Two of the empty alternatives have no description and one has; the schema groups them by that
// difference.
CORVEL_UNION(Update, ALTERNATIVE(Fenced, "write_fenced"),
             ALTERNATIVE(Drained, "drain_converged").doc("Drained."),
             ALTERNATIVE(Converged, "replication_converged").doc("Converged."),
             ALTERNATIVE(Removed, "zone_destroyed"));
CORVEL_RECORD(Policy, FIELD(timeout_hours));
CORVEL_RECORD(Peer, FIELD(name));
namespace other {
CORVEL_RECORD(Peer, FIELD(rank));
}  // namespace other
// The options pull in different directions by design: policy has a default yet is listed as
// required, while peer has no default of its own but shows a null one in the schema.
CORVEL_RECORD(Node, exact_f32, omit_absent, doc("A node."), FIELD(vcpus), FIELD(name),
              FIELD(admin_ip).doc("Its address."), FIELD(note).defaulted(),
              FIELD(enabled).defaulted(), FIELD(limit).defaulted().no_schema_default(),
              FIELD(extra), FIELD(meta).doc("Anything."), FIELD(more),
              FIELD(members).format("uint"), FIELD(policy).defaulted().schema_required(),
              FIELD(ratio).defaulted(), FIELD(peer).schema_default(), FIELD(second), FIELD(update));

// For literals in these tests only: the text must parse, since the result is dereferenced without
// a check.
Value json(std::string_view text) {
  return *record::from_json(text);
}

/// What python3-jsonschema says of each schema: "ok", or why it is no valid draft-07 schema.
std::string checked(const Array& schemas) {
  // One Python process judges the whole array, read from standard input. Each verdict ends in a
  // space instead of a newline, so two good schemas print "ok ok ". A bad one puts its message in
  // its own place and the loop goes on.
  auto run = run_process({.argv = {"/usr/bin/python3", "-c",
                                   "import json, sys, jsonschema\n"
                                   "for schema in json.load(sys.stdin):\n"
                                   "  try:\n"
                                   "    jsonschema.Draft7Validator.check_schema(schema)\n"
                                   "    print('ok', end=' ')\n"
                                   "  except jsonschema.SchemaError as e:\n"
                                   "    print(e.message, end=' ')\n"},
                          .input = Value(schemas).to_string(),
                          .timeout = 60s});
  // A process that did not start and one that exited with an error, say because the module is not
  // installed, give the same text, which matches no expected result.
  return run && run->status.success() ? run->out : "python3 failed";
}

// Wraps the schema in a list of one, so the expected answer is "ok " with its trailing space.
std::string checked(const Value& schema) {
  return checked(Array{schema});
}

TEST(Schema, TheDataModelsForms) {
  Value schema = record::schema_of<Node>(SchemaSettings::data_model());
  EXPECT_EQ(checked(schema), "ok ");

  // Required in byte order, defaulted members left out unless kept.
  EXPECT_EQ(schema["required"],
            json(R"(["extra", "members", "meta", "name", "policy", "second", "update", "vcpus"])"));
  // Refers into schema, which has to stay alive and unchanged for the checks below.
  const Value& properties = schema["properties"];
  EXPECT_EQ(properties["vcpus"],
            json(R"({"type": "integer", "format": "uint32", "minimum": 0.0})"));
  EXPECT_EQ(properties["members"]["format"], "uint");
  EXPECT_EQ(
      properties["admin_ip"],
      json(R"({"type": ["string", "null"], "format": "ipv4", "description": "Its address."})"));
  EXPECT_EQ(properties["note"], json(R"({"type": ["string", "null"], "default": null})"));
  EXPECT_EQ(properties["enabled"], json(R"({"type": "boolean", "default": true})"));
  // Differs from enabled above only in lacking "default", the effect of no_schema_default.
  EXPECT_EQ(properties["limit"],
            json(R"({"type": "integer", "format": "uint64", "minimum": 0.0})"));
  // A Value admits anything, which draft-07 can write as the bare schema true. Once there is a
  // description, as for meta, an object is needed to hold it.
  EXPECT_EQ(properties["extra"], Value::boolean(true));
  EXPECT_EQ(properties["meta"], json(R"({"description": "Anything."})"));
  // Making it optional changes nothing, because a schema that admits anything already admits null.
  EXPECT_EQ(properties["more"], Value::boolean(true));
  // Draft-07 ignores the keywords that stand beside a $ref, so the reference is wrapped in allOf
  // to let the default count.
  EXPECT_EQ(properties["policy"]["allOf"][0], json(R"({"$ref": "#/definitions/Policy"})"));
  EXPECT_EQ(properties["policy"]["default"], json(R"({"timeout_hours": 4})"));
  // The float 0.8F is widened to double before it is written, hence the digits after 0.8. Compared
  // as text, so that the exact digits are checked.
  EXPECT_EQ(properties["ratio"]["default"].to_string(), "0.800000011920929");
  EXPECT_EQ(
      properties["peer"],
      json(R"({"anyOf": [{"$ref": "#/definitions/Peer"}, {"type": "null"}], "default": null})"));
  // The name Peer is taken by the member before it, so the second type gets a number. The next
  // check proves that Peer2 is the type with rank.
  EXPECT_EQ(properties["second"], json(R"({"$ref": "#/definitions/Peer2"})"));
  EXPECT_EQ(schema["definitions"]["Peer2"]["required"], json(R"(["rank"])"));

  // Empty alternatives without a description share one enum, here the first and last declared. A
  // described one gets an entry of its own, and objects follow the strings, so the order is not
  // that of the declaration.
  EXPECT_EQ(schema["definitions"]["Update"], json(R"({"oneOf": [
    {"type": "string", "enum": ["write_fenced", "zone_destroyed"]},
    {"type": "string", "enum": ["replication_converged"], "description": "Converged."},
    {"type": "object", "description": "Drained.", "additionalProperties": false,
     "required": ["drain_converged"],
     "properties": {"drain_converged": {"type": "object", "required": ["observers"],
       "properties": {"observers": {"type": "array",
         "items": {"type": "integer", "format": "uint32", "minimum": 0.0}}}}}}]})"));

  // The tag of an internally tagged alternative is sorted in among its members.
  Value reason = record::schema_of<samples::Reason>(SchemaSettings::data_model());
  // Index 1 is Missing, whose only member is zone; the tag "reason" sorts before it.
  EXPECT_EQ(reason["oneOf"][1]["required"], json(R"(["reason", "zone"])"));
}

TEST(Schema, TheWaysToAdmitNull) {
  struct Case {
    SchemaSettings settings;
    std::string peer, more;
  };
  // The four combinations of null_type and nullable. A null type needs anyOf to offer a choice,
  // while without it the reference sits in allOf. The nullable mark is added on top of either, and
  // turns the bare true of more into an object.
  const Case cases[] = {
      {{.null_type = true, .nullable = false, .any_as_true = true},
       R"({"anyOf":[{"$ref":"#/definitions/Peer"},{"type":"null"}],"default":null})",
       "true"},
      {{.null_type = false, .nullable = true, .any_as_true = true},
       R"({"allOf":[{"$ref":"#/definitions/Peer"}],"default":null,"nullable":true})",
       R"({"nullable":true})"},
      {{.null_type = true, .nullable = true, .any_as_true = true},
       R"({"anyOf":[{"$ref":"#/definitions/Peer"},{"type":"null"}],"default":null,)"
       R"("nullable":true})",
       R"({"nullable":true})"},
      {{.null_type = false, .nullable = false, .any_as_true = true},
       R"({"allOf":[{"$ref":"#/definitions/Peer"}],"default":null})",
       "true"},
  };
  for (const Case& test : cases) {
    // Settings are fixed at construction, so each case needs a fresh collection.
    record::Schemas schemas(test.settings);
    // Returns the schema of Node itself, where use() would return a reference to it.
    Value node = schemas.define(*record::type_of<Node>);
    EXPECT_EQ(node["properties"]["peer"].to_string(), test.peer);
    EXPECT_EQ(node["properties"]["more"].to_string(), test.more);
  }
}

TEST(Schema, NamedTypesInPlaceAndElsewhere) {
  // In place, nested types are written out where they are used, so nothing is collected and there
  // is no Peer2 to look up.
  record::Schemas in_place({.in_place = true});
  Value node = in_place.define(*record::type_of<Node>);
  EXPECT_TRUE(in_place.definitions().empty());
  EXPECT_EQ(node["properties"]["second"]["properties"]["rank"]["format"], "uint8");

  record::Schemas openapi({.definitions = "#/components/schemas/"});
  // Asking twice must give the same reference; a second definition would also upset the count
  // below.
  EXPECT_EQ(openapi.use(*record::type_of<Node>), json(R"({"$ref": "#/components/schemas/Node"})"));
  EXPECT_EQ(openapi.use(*record::type_of<Node>), json(R"({"$ref": "#/components/schemas/Node"})"));
  // Node, Policy, Update and the two Peers. Update::Drained is written inside Update and adds
  // none.
  EXPECT_EQ(openapi.definitions().size(), 5);

  // The reference prefix also decides where the definitions are stored, so
  // "#/components/schemas/Update" leads to a real place in the document.
  Value document = record::schema_of<Node>({.definitions = "#/components/schemas/"});
  EXPECT_TRUE(document["components"]["schemas"]["Update"].is_object());
  EXPECT_EQ(checked(document), "ok ");
}

TEST(Schema, EveryFormIsAValidSchema) {
  auto data_model = SchemaSettings::data_model();
  using Tristates = std::vector<std::pair<samples::Presence, samples::Gauge>>;
  // Presence and Gauge come in through a vector of pairs, which puts unnamed container types
  // through the check as well.
  Array schemas = {
      record::schema_of<samples::Login>(data_model),
      record::schema_of<samples::Route>(data_model),
      record::schema_of<samples::Layer>(data_model),
      record::schema_of<samples::Tree>(data_model),
      record::schema_of<samples::Status>(data_model),
      record::schema_of<samples::Trait>(data_model),
      record::schema_of<samples::Outcome>(data_model),
      record::schema_of<samples::Evidence>(),
      record::schema_of<Tristates>(),
      record::schema_of<samples::Disk>(),
  };
  // One "ok " for each schema, so adding a schema above needs no change here.
  std::string all_ok;
  for (size_t i = 0; i < schemas.size(); ++i) all_ok += "ok ";
  EXPECT_EQ(checked(schemas), all_ok);
}

}  // namespace
}  // namespace published
