// How a provider's API is reached: over HTTPS at one fixed origin, without redirects, in bounded
// time and memory, and with at most three attempts.
//
// A 404 is no failure here. It is the empty optional, and the caller says what it means.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/clock.hpp"
#include "corvel-http/client.hpp"
#include "corvel-record/json.hpp"
#include "dns-provider/provider.hpp"
#include "dns-provider/secret_string.hpp"

namespace corvel::dns {

/// Whether to try again after a transport failure or a server error. A 429 is waited out anyway.
enum class Retry { No, Yes };

class ProviderHttpClient {
 public:
  /// `origin` is the API's base URL. `clock` times the waits and must outlive the client.
  static Result<ProviderHttpClient> new_(const SecretString& token, std::string_view origin,
                                         Clock& clock = system_clock());

  /// The base URL with these segments added, each escaped.
  http::Url endpoint(const std::vector<std::string_view>& segments) const;

  /// The body of a successful reply.
  Result<std::optional<std::string>> request(http::Method method, const http::Url& url,
                                             std::optional<std::string> json, Retry retry) const;

  template <class T>
  Result<std::optional<T>> get_json(const http::Url& url) const {
    const auto body = TRY(request(http::Method::Get, url, std::nullopt, Retry::Yes));
    if (!body) return std::nullopt;
    T value;
    TRY(decode(*body, value));
    return value;
  }

  /// A reply without a body gives null.
  Result<std::optional<record::Value>> put_json(const http::Url& url, record::AnyRef body) const;
  Result<std::optional<record::Value>> delete_json(const http::Url& url) const;

 private:
  ProviderHttpClient(http::Url origin, http::Client client, Clock& clock)
      : origin_(std::move(origin)), client_(std::move(client)), clock_(&clock) {}

  static Result<> decode(std::string_view body, record::AnyOut out);
  Result<std::optional<record::Value>> change(http::Method method, const http::Url& url,
                                              std::optional<std::string> json) const;

  http::Url origin_;
  http::Client client_;
  Clock* clock_;
};

/// For a resource that has to exist: turns "not found" into a failure.
template <class T>
Result<T> into_provider(Result<std::optional<T>> result) {
  if (auto value = TRY(std::move(result))) return *std::move(value);
  return invalid_configuration("provider resource was not found");
}

/// The body, if it has at most 1 MiB.
Result<std::string> read_bounded(http::Response& reply);

/// How long a Retry-After header, in seconds or as a date, asks to wait; at most 20 seconds.
std::optional<Duration> retry_after(const http::Headers& headers, Time now);

}  // namespace corvel::dns
