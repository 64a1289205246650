#include "corvel-setupd/api/decode.hpp"

#include <algorithm>
#include <limits>

#include "corvel-base/text.hpp"
#include "corvel-http/percent.hpp"
#include "corvel-record/json.hpp"

namespace corvel::setupd::api {
namespace {

constexpr std::string_view JSON = "application/json";

Error refused(std::string message) {
  return Error::of(HttpError::bad_request(std::move(message)));
}

/// The media type of a header value: before any parameter, without trailing white space, in lower
/// case.
std::string media_type(std::string_view value) {
  std::string_view type = value.substr(0, value.find(';'));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  std::string lowered(type);
  std::ranges::transform(lowered, lowered.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  });
  return lowered;
}

bool names_json(std::string_view type) {
  if (type == JSON) return true;
  if (!type.starts_with("application/")) return false;
  auto suffix = split_once(type.substr(std::string_view("application/").size()), "+");
  return suffix && suffix->second == "json";
}

/// The three other kinds of body that a server tells apart, each refused by name.
bool is_other_body(std::string_view type) {
  return type == "application/x-www-form-urlencoded" || type == "multipart/form-data" ||
         type == "application/octet-stream";
}

/// A decimal unsigned integer with an optional "+" before it, or why it is none.
std::expected<uint64_t, std::string_view> offset_of(std::string_view text) {
  if (text.empty()) return std::unexpected("cannot parse integer from empty string");
  std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
  if (digits.empty()) return std::unexpected("invalid digit found in string");

  uint64_t value = 0;
  constexpr uint64_t LARGEST = std::numeric_limits<uint64_t>::max();
  for (char c : digits) {
    if (c < '0' || c > '9') return std::unexpected("invalid digit found in string");
    auto digit = static_cast<uint64_t>(c - '0');
    if (value > (LARGEST - digit) / 10)
      return std::unexpected("number too large to fit in target type");
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

HttpError HttpError::bad_request(std::string message) {
  return HttpError{.status = 400, .external = std::move(message)};
}

HttpError HttpError::internal_error(std::string detail) {
  return HttpError{.status = 500,
                   .error_code = "Internal",
                   .external = "Internal Server Error",
                   .internal = std::move(detail)};
}

HttpError body_too_large() {
  return HttpError::bad_request(
      fmt::format("request body exceeded maximum size of {} bytes", MAX_BODY_BYTES));
}

Result<> check_content_type(std::optional<std::string_view> content_type) {
  if (!content_type) return {};
  bool is_visible = std::ranges::all_of(
      *content_type, [](unsigned char c) { return c == '\t' || (c >= ' ' && c <= '~'); });
  if (!is_visible) return refused("invalid content type: failed to convert header to a str");

  const std::string type = media_type(*content_type);
  if (names_json(type)) return {};
  if (is_other_body(type)) {
    return refused(fmt::format("expected content type \"{}\", got \"{}\"", JSON, type));
  }
  return refused(fmt::format("unsupported content-type: {}", type));
}

Result<> read_json_body(std::string_view body, record::AnyOut out,
                        std::vector<std::string>* skipped) {
  Result<> read =
      skipped ? record::read_json_prefix(body, out, *skipped) : record::read_json_prefix(body, out);
  if (read) return {};

  const auto* fault = read.error().find<record::ReadError>();
  std::string where = fault && !fault->path.empty() ? fault->path + ": " : "";
  std::string what = fault ? fault->message() : read.error().joined();
  return refused(fmt::format("unable to parse JSON body: {}{}", where, what));
}

// The fields become the members of a JSON object of texts, so that the record's own reader judges
// them: names that it does not know are passed over, and a repeated or missing one is refused.
Result<> read_form_body(std::string_view body, record::AnyOut out) {
  std::string text = "{";
  for (const auto& [name, value] : http::form_parse(body)) {
    if (text.size() > 1) text += ',';
    text += record::to_json(record::Value(name)) + ':' + record::to_json(record::Value(value));
  }
  text += '}';

  // The text is ours, so a place in it would tell the client nothing.
  Result<> read = record::read_json(text, out);
  if (read) return {};
  const auto* fault = read.error().find<record::ReadError>();
  std::string where = fault && !fault->path.empty() ? fault->path + ": " : "";
  return refused(fmt::format("unable to parse URL-encoded body: {}{}", where,
                             fault ? fault->reason : read.error().joined()));
}

Result<EventsQuery> decode_events_query(std::string_view query) {
  auto failed = [](std::string_view message) {
    return refused(fmt::format("unable to parse query string: {}", message));
  };
  EventsQuery decoded;
  for (const auto& [name, value] : http::form_parse(query)) {
    if (name != "offset") continue;
    if (decoded.offset) return failed("duplicate field `offset`");
    auto offset = offset_of(value);
    if (!offset) return failed(offset.error());
    decoded.offset = *offset;
  }
  return decoded;
}

AssetPath decode_asset_path(std::vector<std::string> segments) {
  return AssetPath{.path = std::move(segments)};
}

}  // namespace corvel::setupd::api
