#include "corvel-client-core/request.hpp"

#include "corvel-base/text.hpp"
#include "corvel-client-core/error.hpp"
#include "corvel-client-core/operation.hpp"
#include "corvel-http/client.hpp"
#include "corvel-http/status.hpp"
#include "corvel-record/json.hpp"

namespace corvel::client {
namespace {

using Kind = ApiCallError::Kind;

/// API replies are small; what is large (images, exports) streams apart from this cycle. A reply
/// past this is a fault of the server, and is refused before it can exhaust the memory.
constexpr size_t LARGEST_REPLY = 32 << 20;

/// How a value stands in a URL or a form: not at all, once, or once for each element.
std::vector<std::string> texts_of(const record::Value& value) {
  if (value.is_null()) return {};
  if (auto text = value.as_string()) return {std::string(*text)};
  if (!value.is_array()) return {value.to_string()};

  std::vector<std::string> texts;
  for (const auto& element : value.elements()) {
    for (auto& text : texts_of(element)) texts.push_back(std::move(text));
  }
  return texts;
}

std::string form_of(const record::Value& value) {
  http::FormPairs pairs;
  for (const auto& [name, member] : value.members()) {
    for (auto& text : texts_of(member)) pairs.emplace_back(name, std::move(text));
  }
  return http::form_serialize(pairs);
}

std::string content_type(Encoding encoding) {
  if (encoding == Encoding::Form) return "application/x-www-form-urlencoded";
  return encoding == Encoding::Bytes ? "application/octet-stream" : "application/json";
}

Result<> check_argument(const Parameter& parameter, const std::vector<std::string>& texts) {
  if (parameter.required && texts.empty()) return fail("{} was not initialized", parameter.name);

  for (const std::string& text : texts) {
    if (!parameter.nonzero_type.empty() && text == "0") {
      return fail("conversion to `{}` for {} failed", parameter.nonzero_type, parameter.name);
    }
    // No escaping keeps these from addressing the collection or its parent.
    if (parameter.in == In::Path && (text.empty() || text == "." || text == "..")) {
      return fail("{} cannot be \"{}\"", parameter.name, text);
    }
  }
  return {};
}

/// A refusal whose body is not the error record: a proxy's or a load balancer's page, an empty
/// body, or a record that lacks a member. The status still says what failed, and the words of
/// such a record are kept where it has them.
ErrorBody refusal_of_status(int status, std::string_view bytes) {
  ErrorBody body{.message = fmt::format("the server answered {} without an error record",
                                        http::status_text(status))};
  const auto value = record::from_json(bytes);
  if (!value || !value->is_object()) return body;

  const auto text_of = [&](std::string_view key) -> std::optional<std::string> {
    const auto* member = value->find(key);
    const auto text = member ? member->as_string() : std::nullopt;
    return text && !text->empty() ? std::optional<std::string>(*text) : std::nullopt;
  };
  if (auto message = text_of("message")) {
    body.message = fmt::format("{} ({})", *message, http::status_text(status));
  }
  body.error_code = text_of("error_code");
  if (auto id = text_of("request_id")) body.request_id = std::move(*id);
  return body;
}

/// The reader's complaint without the string that it quotes, if it quotes one.
std::string without_quoted_string(const std::string& complaint) {
  size_t first = complaint.find('"');
  size_t last = complaint.rfind('"');
  if (first == last) return complaint;
  return complaint.substr(0, first + 1) + "<redacted>" + complaint.substr(last);
}

}  // namespace

/// One request and its reply. It remembers what it sent, so that every failure can say so.
class Request::Exchange {
 public:
  explicit Exchange(const Request& builder)
      : builder_(builder),
        operation_(*builder.operation_),
        service_(builder.connection_.service()) {}

  /// Whatever a reply quotes of the request's credential stays out of the failure.
  Result<> run(const record::AnyOut* out, ReplyHead* head) {
    auto outcome = exchange(out, head);
    if (outcome || bearer().empty()) return outcome;
    const auto text = outcome.error().joined();
    if (hide_secrets(text, {bearer()}) == text) return outcome;
    return without_secrets(outcome.error(), {bearer()});
  }

 private:
  Result<> exchange(const record::AnyOut* out, ReplyHead* head) {
    if (auto checked = check(); !checked) {
      return Error::of(failure(Kind::RequestInvalid, checked.error().message()));
    }

    auto response = TRY(send(form_request()));
    if (response.status() != operation_.status) return refusal(response);

    if (head) *head = {response.status(), response.headers()};
    return out ? read(response, operation_.reply, *out) : Result<>();
  }

  std::string_view bearer() const {
    const auto& defaults = builder_.connection_.transport().options().default_headers;
    const auto value = defaults.get("Authorization").value_or("");
    return value.starts_with("Bearer ") ? value.substr(7) : std::string_view();
  }

  Result<> check() const {
    for (size_t i = 0; i < operation_.parameters.size(); ++i) {
      TRY(check_argument(operation_.parameters[i], builder_.arguments_[i]));
    }
    if (operation_.body != Encoding::None && !builder_.body_) {
      return Error(std::string(operation_.unset_body));
    }
    return {};
  }

  http::Request form_request() const {
    http::Request request{.method = operation_.method};
    request.headers.add("api-version", std::string(service_.api_version));
    if (operation_.reply != Encoding::Bytes) request.headers.add("Accept", "application/json");
    if (builder_.body_) {
      request.headers.add("Content-Type", content_type(operation_.body));
      request.body = *builder_.body_;
    }

    std::string path(operation_.path);
    http::FormPairs query;
    for (size_t i = 0; i < operation_.parameters.size(); ++i) {
      const Parameter& parameter = operation_.parameters[i];
      std::string name(parameter.name);
      for (const std::string& text : builder_.arguments_[i]) {
        switch (parameter.in) {
          case In::Path:
            path = replace_all(path, "{" + name + "}", http::encode_path_segment(text));
            break;
          case In::Query:
            query.emplace_back(name, text);
            break;
          case In::Header:
            request.headers.add(name, text);
            break;
        }
      }
    }

    // A base path may end in a slash, and every operation's path begins with one.
    std::string_view base = builder_.connection_.base_url();
    if (base.ends_with('/')) base.remove_suffix(1);
    request.url = std::string(base) + path;
    if (!query.empty()) request.url += "?" + http::form_serialize(query);
    return request;
  }

  Result<http::Response> send(http::Request request) {
    // Only an HTTP URL is a request to record; the transport words its refusal of any other.
    // ("user:password@host" parses too, with the password in its path.)
    const auto url = http::Url::parse(request.url, http::Url::DotSegments::Keep);
    if (url && url->is_http()) {
      sent_ = {std::string(http::method_name(request.method)), url->path_and_query(),
               operation_.id};
      if (service_.hook) service_.hook(request, *sent_);
    }

    auto response = builder_.connection_.transport().send(std::move(request));
    if (!response) return over(response.error(), failure(Kind::Transport));
    return response;
  }

  Error refusal(http::Response& response) const {
    bool is_error = http::is_error(response.status());
    auto cause = failure(is_error ? Kind::ErrorReply : Kind::UnexpectedReply);
    cause.status = response.status();
    cause.headers = response.headers();
    if (is_error) {
      auto bytes = response.bytes(LARGEST_REPLY);
      if (!bytes) return over(bytes.error(), failure(Kind::BodyRead));
      if (!record::read_json(*bytes, cause.body)) {
        cause.body = refusal_of_status(cause.status, *bytes);
        cause.is_record = false;
      }
    }
    return Error::of(std::move(cause));
  }

  Result<> read(http::Response& response, Encoding encoding, const record::AnyOut& out) const {
    auto bytes = response.bytes(LARGEST_REPLY);
    if (!bytes) return over(bytes.error(), failure(Kind::BodyRead));
    if (encoding == Encoding::Bytes) {
      *static_cast<std::string*>(out.object()) = std::move(*bytes);
      return {};
    }

    auto decoded = record::read_json(*bytes, out);
    if (decoded) return {};

    auto cause = failure(Kind::BadPayload);
    if (operation_.reply_is_secret) {
      return over(Error(without_quoted_string(decoded.error().message())), std::move(cause));
    }
    cause.payload = std::move(*bytes);
    return over(decoded.error(), std::move(cause));
  }

  ApiCallError failure(Kind kind, std::string reason = {}) const {
    return {.kind = kind, .service = service_.name, .request = sent_, .reason = std::move(reason)};
  }

  /// `cause` as a link above the error that is its reason.
  static Error over(const Error& below, ApiCallError cause) {
    cause.reason = below.message();
    return below.wrapped_in(std::move(cause));
  }

  const Request& builder_;
  const Operation& operation_;
  const Service& service_;
  std::optional<LastRequest> sent_;
};

Request::Request(const Connection& connection, const Operation& operation)
    : connection_(connection), operation_(&operation), arguments_(operation.parameters.size()) {}

Request::Request(const Request&) = default;
Request& Request::operator=(const Request&) = default;
Request::~Request() = default;

void Request::set_parameter(size_t index, const record::AnyRef& value) {
  arguments_[index] = texts_of(record::to_value(value));
}

void Request::set_body(const record::AnyRef& value) {
  switch (operation_->body) {
    case Encoding::Bytes:
      body_ = *value.get_if<std::string>();
      break;
    case Encoding::Form:
      body_ = form_of(record::to_value(value));
      break;
    default:
      body_ = record::to_json(value);
  }
}

Result<> Request::perform(ReplyHead* head) const {
  return Exchange(*this).run(nullptr, head);
}

Result<> Request::perform(const record::AnyOut& reply, ReplyHead* head) const {
  return Exchange(*this).run(&reply, head);
}

}  // namespace corvel::client
