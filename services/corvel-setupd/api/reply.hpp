// Replies as bytes. A success carries its record as compact JSON, every key written and an absent
// value as null (the setup documents inside keep their own omission rules, so the answers here
// read exactly as `corveladm` writes them, but for white space). A refusal carries
// `ErrorReplyBody`, indented.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvel-record/any_ref.hpp"
#include "corvel-setupd/api/decode.hpp"
#include "corvel-setupd/api/endpoints.hpp"

namespace corvel::setupd::api {

/// What the server sends, but for the headers that it adds to every reply ("x-request-id").
struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

/// The reply of a JSON endpoint. `kind` is `Reply::Ok` or `Reply::Accepted`.
Response json_reply(Reply kind, record::AnyRef record);

/// The refusal of any request, with the identifier that the server gave it.
Response error_reply(const HttpError& error, std::string_view request_id);

/// The text of "successful operation" and its kin, which the API document shows for a status.
std::string_view reply_description(Reply kind);

}  // namespace corvel::setupd::api
