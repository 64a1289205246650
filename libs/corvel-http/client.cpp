/*
 * Sends a request and follows its redirects until there is a reply to hand back. `Client::send`
 * merges and checks the headers, fixes one deadline, then runs a `Transfer` for each hop and
 * rewrites the request in place between hops. What one hop removes, be it the body or the
 * credentials, is therefore gone for the hops after it.
 */
#include "corvel-http/client.hpp"

#include "corvel-base/clock.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-http/transfer.hpp"

namespace corvel::http {
namespace {

using Kind = TransportError::Kind;

Error failure(Kind kind, std::optional<Url> url, const Error& reason) {
  return reason.wrapped_in(TransportError{.kind = kind, .url = std::move(url)});
}

bool is_token_byte(char c) {
  return is_alnum(c) || std::string_view("!#$%&'*+-.^_`|~").contains(c);
}

// Runs on the merged headers, so a bad default fails the request as well. The message for a bad
// value names the header and leaves the value out.
Result<> check_headers(const Headers& headers) {
  for (const auto& [name, value] : headers) {
    if (name.empty() || !all_bytes(name, is_token_byte)) {
      return fail("invalid header name {}", quote(name));
    }
    if (!is_valid_header_value(value)) return fail("invalid value for the header {}", name);
  }
  return {};
}

// Passes a parse failure through unchanged, so the caller has one result to test. Redirect targets
// go through it too.
Result<Url> http_only(Result<Url> url) {
  if (url && !url->is_http()) return fail("URL scheme is not allowed");
  return url;
}

Headers with_defaults(const Headers& own, const Headers& defaults) {
  Headers all = own;
  for (const auto& [name, value] : defaults) {
    // Looks in `own`, not in `all`, so that two defaults of one name are both added.
    if (!own.contains(name)) all.add(name, value);
  }
  return all;
}

std::optional<Duration> deadline_after(std::optional<Duration> timeout) {
  const auto now = system_clock().monotonic();
  // Comparing with what is left of the range keeps the sum below from overflowing; a time-out that
  // long counts as no deadline.
  if (!timeout || *timeout > Duration::max() - now) return std::nullopt;
  return now + *timeout;
}

/// Turns `request` into the one that a redirect of this status asks for. False when the status is
/// no redirect, or would need a streamed body a second time.
bool adapt_to_redirect(Request& request, int status) {
  const bool moved = status == 301 || status == 302;
  // A POST met by 302 becomes a GET without its body; a PUT met by 302 falls through and keeps
  // both method and body.
  if (status == 303 || (moved && request.method == Method::Post)) {
    if (request.method != Method::Head) request.method = Method::Get;
    request.body.clear();
    request.upload.reset();
    request.headers.remove("Content-Type");
    request.headers.remove("Content-Length");
    return true;
  }
  return (moved || status == 307 || status == 308) && !request.upload;
}

Headers without_credentials(const Headers& headers) {
  Headers kept;
  for (const auto& [name, value] : headers) {
    if (!is_credential_header(name)) kept.add(name, value);
  }
  return kept;
}

}  // namespace

Client::Client(ClientOptions options)
    : pool_(std::make_shared<ConnectionPool>(std::move(options))) {}

const ClientOptions& Client::options() const {
  return pool_->options();
}

Result<Response> Client::get(std::string url, Headers headers) const {
  return send({.url = std::move(url), .headers = std::move(headers)});
}

Result<Response> Client::send(Request request) const {
  auto url = http_only(Url::parse(request.url, Url::DotSegments::Keep));
  if (!url) return failure(Kind::Build, std::nullopt, url.error());

  // Defaults are merged before the loop, so a credential among them is also dropped on a change of
  // origin.
  request.headers = with_defaults(request.headers, options().default_headers);
  if (auto checked = check_headers(request.headers); !checked) {
    return failure(Kind::Build, *url, checked.error());
  }

  // Taken once, before the first hop: redirects use up the same time and do not start it afresh.
  const auto deadline = deadline_after(request.timeout ? request.timeout : options().timeout);
  for (int redirects = 0;; ++redirects) {
    auto transfer = std::make_unique<Transfer>(pool_, request, *url, deadline);
    TRY(transfer->await_head());

    const auto location = transfer->headers().get("Location");
    // `adapt_to_redirect` changes the request, so it is asked last, once the reply is known to
    // have a target and redirects are to be followed.
    if (options().max_redirects == 0 || !location ||
        !adapt_to_redirect(request, transfer->status())) {
      return Response(std::move(transfer));
    }

    // With a limit of 10, ten redirects are followed and the eleventh fails.
    if (redirects == options().max_redirects) {
      return failure(Kind::Redirect, *url, fail("too many redirects"));
    }
    auto next = http_only(url->join(*location));
    if (!next) return failure(Kind::Redirect, *url, next.error());
    if (options().refuse_downgrade && url->scheme() == "https" && next->scheme() != "https") {
      return failure(Kind::Redirect, *url,
                     fail("will not follow a redirect from https to {}", next->origin()));
    }
    // A body that the redirect drops has been cleared by now: a POST met by 303 may go on to
    // another origin, one met by 307 may not.
    if (next->origin() != url->origin()) {
      // A body may hold a password or a refresh token, meant for this origin alone.
      if (!request.body.empty()) {
        return failure(
            Kind::Redirect, *url,
            fail("will not send the request body on to another origin ({})", next->origin()));
      }
      request.headers = without_credentials(request.headers);
    }
    url = std::move(next);
  }
}

}  // namespace corvel::http
