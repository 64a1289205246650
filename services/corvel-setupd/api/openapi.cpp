/*
 * Turns the endpoint table and the record types into an OpenAPI 3.0.3 value. `openapi_document`
 * walks the published rows; `operation` writes each one and, on the way, registers the types it
 * refers to in a `Schemas` shared by the whole document. The definitions are therefore collected
 * by `finished` after the last type has been used. `api_schemas` takes the same route without
 * paths, registering the fixed list `TYPES` instead.
 */
#include "corvel-setupd/api/openapi.hpp"

#include <algorithm>
#include <optional>

#include "corvel-record/schema.hpp"
#include "corvel-setupd/api/endpoints.hpp"
#include "corvel-setupd/api/reply.hpp"

namespace corvel::setupd::api {
namespace {

using record::Array;
using record::Object;
using record::Value;

constexpr std::string_view JSON = "application/json";
// Must match the "Error" key that `openapi_document` puts under the components' responses, or the
// references in `operation` lead nowhere.
constexpr std::string_view ERROR_RESPONSE = "#/components/responses/Error";

/// Every type of the API, whether or not a published endpoint names it.
const record::Type* const TYPES[] = {
    record::type_of<InstallState>,
    record::type_of<StatusResponse>,
    record::type_of<PairRequest>,
    record::type_of<PairResponse>,
    record::type_of<SystemVolumes>,
    record::type_of<ApplyRequest>,
    record::type_of<InstallCredential>,
    record::type_of<InstallResult>,
    record::type_of<EventsQuery>,
    record::type_of<ApplyEvent>,
    record::type_of<EventsResponse>,
    record::type_of<AssetPath>,
    record::type_of<InstallDefaults>,
    record::type_of<NetworkDefaults>,
    record::type_of<PreflightRequest>,
    record::type_of<CheckStatus>,
    record::type_of<PreflightCheck>,
    record::type_of<PreflightResponse>,
    record::type_of<PlanRequest>,
    record::type_of<PlanResponse>,
    record::type_of<ErrorReplyBody>,
    // The one reply that is not a document of this library.
    record::type_of<config::Facts>,
};

/// The JSON type that every value of the schema has, if there is one.
std::optional<std::string_view> json_type(const Value& schema) {
  // A schema's own `type` settles the answer. Otherwise the choices of its `oneOf` must agree,
  // read recursively: two string choices give "string", a string and an object give none, and so
  // does a choice without a type.
  if (auto type = schema["type"].as_string()) return type;
  std::optional<std::string_view> common;
  for (const Value& choice : schema["oneOf"].elements()) {
    auto type = json_type(choice);
    if (!type || (common && common != type)) return std::nullopt;
    common = type;
  }
  return common;
}

/// OpenAPI 3.0 reads `nullable` only beside a `type`, so a nullable reference, which the schemas
/// write as an `allOf` of one, says the type of what it refers to.
void type_nullable_references(Value& schema, const Value& definitions) {
  // A schema that already has a `type` is left as it is.
  if (schema["nullable"].as_bool() == true && !schema.find("type")) {
    if (auto ref = schema["allOf"][0]["$ref"].as_string()) {
      // The name is what follows the last slash, so "#/components/schemas/X" looks up "X". A
      // target whose choices disagree adds no `type`.
      if (auto type = json_type(definitions[ref->substr(ref->rfind('/') + 1)])) {
        schema.set("type", std::string(*type));
      }
    }
  }
  // This schema's own `type` is set before its members are walked, so the object does not grow
  // while it is iterated.
  if (auto* members = schema.as_object()) {
    for (auto& [key, inner] : *members) type_nullable_references(inner, definitions);
  } else if (auto* elements = schema.as_array()) {
    for (Value& inner : *elements) type_nullable_references(inner, definitions);
  }
}

record::Schemas openapi_schemas() {
  record::SchemaSettings settings = record::SchemaSettings::of(record::Dialect::OpenApi3);
  settings.required_by_name = true;
  return record::Schemas(settings);
}

/// The definitions met so far, in the form that OpenAPI 3.0 reads.
Value finished(const record::Schemas& schemas) {
  Value all = schemas.definitions();
  // Names are looked up in this unchanged copy, because the walk writes into `all` while it reads
  // definitions.
  const Value named = all;
  type_nullable_references(all, named);
  return all;
}

Value json_content(Value schema) {
  return Object{{std::string(JSON), Object{{"schema", std::move(schema)}}}};
}

/// "{path:.*}" is "{path}" to the document, which has no patterns.
std::string document_path(std::string_view path) {
  std::string written(path);
  // The cut runs from the colon up to, but not including, the closing brace: "/assets/{path:.*}"
  // loses ":.*" and becomes "/assets/{path}". A path without a colon passes through unchanged.
  if (auto colon = written.find(':'); colon != std::string::npos) {
    written.erase(colon, written.find('}', colon) - colon);
  }
  return written;
}

/// A query or path input gives one parameter for each property of its record.
Array parameters(const Endpoint& row, record::Schemas& schemas) {
  // The row must have an input type; the assertions on the table give one to every row whose input
  // is not `None`.
  Value record = schemas.define(*row.input_type);
  const Value& required = record["required"];
  Array found;
  for (const auto& [name, schema] : record["properties"].members()) {
    // OpenAPI demands that a path parameter be required, whatever the record says. For a query the
    // record's own `required` list decides.
    bool is_required =
        row.input == Input::PathParams ||
        std::ranges::find(required.elements(), Value(name)) != required.elements().end();
    found.push_back(Object{{"in", row.input == Input::Query ? "query" : "path"},
                           {"name", name},
                           {"required", is_required},
                           {"schema", schema}});
  }
  return found;
}

Value operation(const Endpoint& row, record::Schemas& schemas) {
  Value written = Object{{"operationId", row.operation_id}, {"summary", row.summary}};
  if (!row.description.empty()) written.set("description", row.description);
  if (!row.tag.empty()) written.set("tags", Array{row.tag});
  // The key "bearer" names the scheme declared under `securitySchemes`; its list is empty because
  // an HTTP scheme has no scopes here. An empty outer list says that the operation needs no
  // authentication.
  written.set("security", row.needs_token ? Array{Object{{"bearer", Array{}}}} : Array{});

  if (row.input == Input::JsonBody) {
    written.set("requestBody", Object{{"required", true},
                                      {"content", json_content(schemas.use(*row.input_type))}});
  } else if (row.input != Input::None) {
    written.set("parameters", parameters(row, schemas));
  }

  // The ranges stand for any refusal, and a success is added beside them under its exact code,
  // such as "202" for `Accepted`. A free-form reply has no success status and so declares the
  // errors alone. Where there is a status, the table's assertions guarantee a reply type to
  // dereference.
  Value responses =
      Object{{"4XX", Object{{"$ref", ERROR_RESPONSE}}}, {"5XX", Object{{"$ref", ERROR_RESPONSE}}}};
  if (auto status = success_status(row.reply)) {
    responses.set(std::to_string(*status),
                  Object{{"description", reply_description(row.reply)},
                         {"content", json_content(schemas.use(*row.reply_type))}});
  }
  written.set("responses", std::move(responses));
  return written;
}

}  // namespace

Value api_schemas() {
  record::Schemas schemas = openapi_schemas();
  // The returned schema is dropped; the call matters because it enters the type, and what that
  // refers to, among the definitions.
  for (const record::Type* type : TYPES) schemas.use(*type);
  return finished(schemas);
}

Value openapi_document(std::string_view version) {
  record::Schemas schemas = openapi_schemas();
  Value paths = Object{};
  for (const Endpoint& row : ENDPOINTS) {
    // Skipping comes before `operation`, so a type that only unpublished rows name is never
    // registered.
    if (!row.published) continue;
    std::string method(method_name(row.method));
    // OpenAPI wants the method keys in lower case. The arithmetic holds for the letters A to Z
    // alone, which is what `method_name` returns: "GET" becomes "get".
    std::ranges::transform(method, method.begin(), [](char c) { return c - 'A' + 'a'; });
    // The pointer leads into `paths`, so it is looked up afresh for each row and not kept across a
    // later `set`.
    Value* path = paths.find(document_path(row.path));
    if (!path) path = &paths.set(document_path(row.path), Object{});
    path->set(method, operation(row, schemas));
  }

  Value error = Object{{"description", "The request was refused; the message says why."},
                       {"content", json_content(schemas.use(*record::type_of<ErrorReplyBody>))}};
  // Stands after the last `use`, that of `ErrorReplyBody` included; a type registered later would
  // be referred to but not defined.
  Value used = finished(schemas);
  Value bearer = Object{{"type", "http"},
                        {"scheme", "bearer"},
                        {"description", "The token that `pair` gives for the PIN on the console."}};
  return Object{
      {"openapi", "3.0.3"},
      {"info", Object{{"title", "Corvel installer API"}, {"version", version}}},
      // The page speaks to the installer that served it.
      {"servers", Array{Object{{"url", "/"}}}},
      {"tags", Array{Object{{"name", SETUP_TAG},
                            {"description", "Pairing, planning and applying an install."}}}},
      {"paths", std::move(paths)},
      {"components", Object{{"schemas", std::move(used)},
                            {"responses", Object{{"Error", std::move(error)}}},
                            {"securitySchemes", Object{{"bearer", std::move(bearer)}}}}},
  };
}

}  // namespace corvel::setupd::api
