// The installer's API as an OpenAPI 3.0 document, written from the endpoint table and the tables of
// the documents. The installer never serves it: a build step writes it, and the page's typed client
// is generated from it. Unpublished endpoints (the page and its assets) are left out, and so are
// the schemas that only they use.
#pragma once

#include <string_view>

#include "corvel-record/value.hpp"

namespace corvel::setupd::api {

/// The named schemas of the API's types, those they refer to among them, and `ErrorReplyBody`.
/// Properties and required lists stand in byte order.
record::Value api_schemas();

record::Value openapi_document(std::string_view version);

}  // namespace corvel::setupd::api
