/*
 * Sends a provider's requests and sorts the replies into a body, "not found" or a `ProviderError`.
 * `new_` checks the token and the origin and builds a client that adds the token to its requests.
 * The JSON calls all go through `request`, which loops over attempts: passing faults and 429
 * replies may lead to another one, and `settle` gives the rest their final meaning. Waits go
 * through the clock handed in, so a test can run them without delay.
 */
#include "dns-provider/http.hpp"

#include <algorithm>
#include <ctime>

#include "corvel-base/number.hpp"
#include "corvel-http/fetch.hpp"
#include "corvel-tls/client.hpp"

namespace corvel::dns {
namespace {

using Kind = ProviderError::Kind;

constexpr int MOST_ATTEMPTS = 3;
// Multiplied by the number of the failed attempt: 100 ms after the first, 200 ms after the second.
constexpr Duration BACK_OFF_STEP = 100ms;
// Used twice: as the cap on a single Retry-After and as the limit for a whole request that meets
// 429 replies.
constexpr Duration RATE_LIMIT_PATIENCE = 20s;
constexpr Duration DEFAULT_RATE_LIMIT_WAIT = 1s;
constexpr size_t LARGEST_BODY = 1 << 20;

/// The three forms of RFC 9110, section 5.6.7.
std::optional<Time> parse_http_date(const std::string& text) {
  for (const char* form :
       {"%a, %d %b %Y %H:%M:%S GMT", "%a, %d-%b-%y %H:%M:%S GMT", "%a %b %d %H:%M:%S %Y"}) {
    std::tm fields{};
    const char* end = strptime(text.c_str(), form, &fields);
    // The form must use up the whole text; a date with something after it is refused.
    if (end && *end == '\0') {
      // `tm_year` counts from 1900 and `tm_mon` from 0, so 94 and 10 mean November 1994.
      const Date date{fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday};
      return Time::from_civil(date, fields.tm_hour, fields.tm_min, fields.tm_sec);
    }
  }
  return std::nullopt;
}

/// What went wrong, when it is something that may pass by itself.
std::optional<std::string> transient_fault(const Result<http::Response>& reply) {
  if (!reply) {
    const auto* cause = reply.error().find<http::TransportError>();
    return cause && cause->is_timeout() ? "provider HTTP request timed out"
                                        : "provider HTTP request failed";
  }
  // Whole-number division keeps the first digit, so 500 to 599 count as faults that may pass.
  if (reply->status() / 100 != 5) return std::nullopt;
  return "provider HTTP status " + http::status_text(reply->status());
}

/// The meaning of a reply that another attempt would not change.
Result<std::optional<std::string>> settle(http::Response& reply) {
  // Server errors and 429 do not get here, because `request` handles them first. What is left at
  // the end, such as 409, is blamed on the configuration.
  const int status = reply.status();
  if (reply.is_success()) return TRY(read_bounded(reply));
  if (status == 404) return std::nullopt;
  if (status == 401) return provider_error(Kind::AuthenticationFailed);
  if (status == 403) return provider_error(Kind::AuthorizationFailed);
  if (status / 100 == 3) {
    return provider_error(Kind::InvalidResponse, "provider redirects are not allowed");
  }
  return invalid_configuration("provider rejected request with HTTP status " +
                               http::status_text(status));
}

}  // namespace

Result<ProviderHttpClient> ProviderHttpClient::new_(const SecretString& token,
                                                    std::string_view origin, Clock& clock) {
  // A token that cannot stand in a header, such as one with a line break, fails here and not at
  // the first request.
  auto authorization = http::bearer_header(token.reveal());
  if (!authorization) {
    return invalid_configuration("provider token is not a valid HTTP header value");
  }

  auto url = http::Url::parse(origin);
  if (!url) {
    return invalid_configuration("invalid built-in provider origin: " + url.error().message());
  }
  if (url->scheme() != "https") {
    return invalid_configuration("built-in provider origin must use HTTPS");
  }

  auto options = tls::bounded_client_options(
      {.timeout = 10s, .origin = http::LimitOrigin::Fixed, .each_request_in_all = true});
  // These go out with every request of this client, the token included. That is why HTTPS is
  // demanded above and why `request` compares origins.
  options.default_headers = {*std::move(authorization),
                             {"User-Agent", "corvel-dns-provider/0.1.0"}};
  options.connect_timeout = 5s;
  // A redirect comes back as an ordinary 3xx reply, which `settle` refuses, so the token does not
  // follow it elsewhere.
  options.max_redirects = 0;
  http::Client client(std::move(options));
  return ProviderHttpClient(*std::move(url), std::move(client), clock);
}

http::Url ProviderHttpClient::endpoint(const std::vector<std::string_view>& segments) const {
  auto url = origin_;
  for (const auto segment : segments) url.push_segment(segment);
  return url;
}

Result<std::optional<std::string>> ProviderHttpClient::request(http::Method method,
                                                               const http::Url& url,
                                                               std::optional<std::string> json,
                                                               Retry retry) const {
  // Compares scheme, host and port before anything is sent, since the client would add the token
  // to a request for any URL.
  if (url.origin() != origin_.origin()) {
    return invalid_configuration("provider request escaped its fixed origin");
  }
  http::Request request{.method = method, .url = url.to_string()};
  if (json) request.set_json(*std::move(json));

  // Taken before the first attempt, so time spent sending and backing off counts as well.
  const auto deadline = clock_->monotonic() + RATE_LIMIT_PATIENCE;
  // Has no end condition because the last attempt returns in every branch.
  for (int attempt = 1;; ++attempt) {
    const bool is_last = attempt == MOST_ATTEMPTS;
    auto reply = client_.send(request);

    if (const auto fault = transient_fault(reply)) {
      if (is_last || retry == Retry::No) return provider_error(Kind::Transient, *fault);
      clock_->sleep(attempt * BACK_OFF_STEP);
    } else if (reply->status() == 429) {
      const auto wait =
          retry_after(reply->headers(), clock_->now()).value_or(DEFAULT_RATE_LIMIT_WAIT);
      // Gives up at once if the wait would reach the deadline. With "15" the first wait ends at 15
      // s; a second would end at 30 s, past the 20 s allowed, so two attempts are made. A wait
      // capped at 20 s is never begun.
      if (is_last || clock_->monotonic() + wait >= deadline) {
        return provider_error(Kind::RateLimited);
      }
      clock_->sleep(wait);
    } else {
      return settle(*reply);
    }
  }
}

Result<std::optional<record::Value>> ProviderHttpClient::put_json(const http::Url& url,
                                                                  record::AnyRef body) const {
  return change(http::Method::Put, url, record::to_json(body));
}

Result<std::optional<record::Value>> ProviderHttpClient::delete_json(const http::Url& url) const {
  return change(http::Method::Delete, url, std::nullopt);
}

Result<std::optional<record::Value>> ProviderHttpClient::change(
    http::Method method, const http::Url& url, std::optional<std::string> json) const {
  // An attempt that timed out may still have taken effect. Repeating is harmless for PUT and
  // DELETE, which leave the same state when done twice.
  const auto body = TRY(request(method, url, std::move(json), Retry::Yes));
  std::optional<record::Value> value;
  // Keeps three outcomes apart: no value for a 404, a null value for an empty body, and the
  // decoded JSON otherwise.
  if (body) value.emplace();
  if (body && !body->empty()) TRY(decode(*body, *value));
  return Result<std::optional<record::Value>>(std::in_place, std::move(value));
}

Result<> ProviderHttpClient::decode(std::string_view body, record::AnyOut out) {
  if (record::read_json(body, out)) return {};
  return provider_error(Kind::InvalidResponse, "provider returned malformed JSON");
}

Result<std::string> read_bounded(http::Response& reply) {
  auto body = reply.bytes(LARGEST_BODY);
  if (body) return body;
  if (body.error().find<http::BodyTooLarge>()) {
    return provider_error(Kind::InvalidResponse, "provider response exceeded the size limit");
  }
  // Called from `settle`, after the check for passing faults, so this failure ends the request
  // without another attempt.
  return provider_error(Kind::Transient, "reading provider HTTP response failed");
}

std::optional<Duration> retry_after(const http::Headers& headers, Time now) {
  const std::string value(headers.get("Retry-After").value_or(""));
  if (const auto count = parse_int<uint64_t>(value)) {
    return std::min(seconds(*count), RATE_LIMIT_PATIENCE);
  }
  if (const auto date = parse_http_date(value)) {
    // A date already past gives zero, not a negative wait, and a distant one gives 20 seconds.
    return std::clamp(*date - now, Duration::zero(), RATE_LIMIT_PATIENCE);
  }
  // Neither a count nor a date: `request` then waits its default of one second.
  return std::nullopt;
}

}  // namespace corvel::dns
