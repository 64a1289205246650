/*
 * Builds, sends and decodes the requests of the storage daemon's client. A request is first
 * prepared by `request` or `root_request`, which add the credentials and refuse bad input before
 * anything is sent. It then goes through `send`, which turns a reply outside the 200s into an
 * error, and on to `read_reply` or `into_unit`. Bodies are read through `read_capped`, those of
 * error replies included. Failures are given a `DorvadClientError` on the way, so callers can tell
 * a refused request from a failed exchange.
 */
#include "dorvad-client/client.hpp"

#include "corvel-base/log.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-http/fetch.hpp"
#include "corvel-record/debug.hpp"
#include "corvel-record/json.hpp"
#include "corvel-tls/client.hpp"
#include "dorva-common/capability.hpp"

namespace corvel::dorvad {
namespace {

using enum DorvadClientError::Kind;

constexpr Logger LOG{"dorvad_client::client"};
constexpr Duration REQUEST_TIMEOUT = 30s;
// Well above the 30 seconds a request may take, so a token minted for a request does not run out
// while that request is under way.
constexpr Duration CAP_TOKEN_TTL = 300s;

Error failure(DorvadClientError::Kind kind, std::string detail) {
  return Error::of(DorvadClientError{kind, std::move(detail)});
}

// Keeps `cause` in the chain and also copies its message into the detail, so the top message is
// readable by itself.
Error failure_over(const Error& cause, DorvadClientError::Kind kind) {
  return cause.wrapped_in(DorvadClientError{kind, cause.message()});
}

/// The messages without their typed causes. A `TransportError` would be rendered with advice on
/// --timeout and the control plane's operations, none of which holds for this client.
Error untyped(const Error& error) {
  // Recurses to the innermost cause, makes a plain error of its message, then adds the outer
  // messages on the way back. A chain "a: b: c" reads the same afterwards, but `find` no longer
  // meets a typed cause in it.
  const auto below = error.source();
  return below ? untyped(*below).context(error.message()) : Error(error.message());
}

// Signs a cluster-wide admin token with every permission bit set. The tenant context holds a nil
// silo id, because the token speaks for no tenant; only the region comes from the caller.
Result<std::string> mint_header(const CapTokenAuth& auth) {
  using dorva::CapabilityPermissions;
  const CapabilityPermissions all{CapabilityPermissions::DEFINED |
                                  CapabilityPermissions::EVERYTHING};
  const dorva::TenantContext nobody{.silo_id = {Uuid{}}, .region = auth.region};

  const auto token =
      TRY(auth.signer->sign_now(auth.issuer_key_id, dorva::CapabilityDomain::Admin,
                                dorva::CapabilityResource::Cluster{}, all, nobody, CAP_TOKEN_TTL));
  return token.to_header();
}

}  // namespace

std::string CapTokenAuth::to_string() const {
  return fmt::format("CapTokenAuth {{ issuer_key_id: {}, region: {} }}", quote(issuer_key_id),
                     region);
}

DorvadClient::DorvadClient(http::Url base, Secret bearer, http::Client http)
    : base_(std::move(base)), bearer_(std::move(bearer)), http_(std::move(http)) {}

Result<DorvadClient> DorvadClient::new_(std::string_view base_url, std::string bearer) {
  // The time limit applies to each request as a whole, body included, and not to each step of it.
  auto options = tls::bounded_client_options({.timeout = REQUEST_TIMEOUT,
                                              .origin = http::LimitOrigin::Fixed,
                                              .each_request_in_all = true});
  options.default_headers = {{"User-Agent", "dorvad-client/0.1.0"}};
  // A redirect is not followed, so the credentials go only to the server that was configured.
  options.max_redirects = 0;
  http::Client http(std::move(options));
  return with_http(base_url, std::move(bearer), std::move(http));
}

// A client cannot exist with an unparsable URL or an empty token, so the methods below need not
// check for either. `new_` ends here too and gets the same checks.
Result<DorvadClient> DorvadClient::with_http(std::string_view base_url, std::string bearer,
                                             http::Client http) {
  const auto base = http::Url::parse(base_url);
  if (!base) return failure(Misconfigured, fmt::format("base url: {}", base.error()));
  if (bearer.empty()) return failure(Misconfigured, "bearer token must not be empty");
  return DorvadClient(*base, Secret(std::move(bearer)), std::move(http));
}

// Callable only on a temporary or a moved client, as in `std::move(client).with_cap_auth(auth)`;
// the old object is left moved from.
DorvadClient DorvadClient::with_cap_auth(CapTokenAuth cap_auth) && {
  cap_auth_ = std::move(cap_auth);
  return std::move(*this);
}

http::Request DorvadClient::authorised(http::Method method, const http::Url& url) const {
  return {
      .method = method,
      .url = url.to_string(),
      .headers = {{"Authorization", "Bearer " + bearer_.expose()}},
  };
}

Result<http::Request> DorvadClient::request(http::Method method, const Segments& segments,
                                            const WorkspaceQ& workspace) const {
  LOG.debug("dorvad-client request method={} path={}", http::method_name(method),
            record::to_debug(segments));
  // A URL such as "mailto:x" parses but has no path to add segments to.
  if (base_.cannot_be_a_base()) return failure(Misconfigured, "base url cannot carry a path");

  auto url = base_;
  url.push_segment("admin");
  url.push_segment("v1");
  for (const auto& segment : segments) {
    // The dot segments are checked as well as escaped because escaping leaves dots as they are,
    // and URL resolution would then drop or climb a level: "users", ".." would lead back to
    // "admin/v1".
    if (segment.empty() || segment == "." || segment == "..") {
      return failure(Misconfigured, fmt::format("refusing path segment {}", quote(segment)));
    }
    url.push_segment(segment);
  }
  // A workspace that is set but empty is still sent, as an empty parameter; only an absent one is
  // left out.
  if (workspace) url.append_query("workspace", *workspace);

  auto prepared = authorised(method, url);
  if (cap_auth_) {
    // Minted anew for each request. A failure to sign counts as `Misconfigured`, since nothing has
    // been sent yet.
    const auto token = mint_header(*cap_auth_);
    if (!token) {
      return failure(Misconfigured, fmt::format("cap-token mint failed: {}", token.error()));
    }
    prepared.headers.add(std::string(dorva::CAPABILITY_HEADER), *token);
  }
  return prepared;
}

Result<http::Request> DorvadClient::root_request(http::Method method, std::string_view path) const {
  const auto refused = [&](const Error& reason) {
    return failure(Misconfigured, fmt::format("root path {}: {}", quote(path), reason));
  };

  // All leading slashes are replaced by one, so "metrics", "/metrics" and "//metrics" are the same
  // path. Without this, "//metrics" would name a host. The path of the base URL is dropped.
  const auto url = base_.join(fmt::format("/{}", trim_start(path, '/')));
  if (!url) return refused(url.error());
  // A backslash counts as a slash, and two of them would name a host to send the token to.
  if (url->origin() != base_.origin()) return refused(fail("it leads to another server"));
  return authorised(method, *url);
}

/// Gives only a successful reply.
Result<http::Response> DorvadClient::send(http::Request request) const {
  auto reply = http_.send(std::move(request));
  // The typed causes are removed before wrapping, so the only type left in the chain is this
  // client's own.
  if (!reply) return failure_over(untyped(reply.error()), Transport);
  if (reply->is_success()) return reply;

  // The body becomes the detail, with invalid UTF-8 replaced. If it cannot be read or is too
  // large, `TRY` returns that error instead and the status is lost.
  return Error::of(DorvadClientError{
      .kind = Status,
      .detail = from_utf8_lossy(TRY(read_capped(*reply))),
      .status = static_cast<uint16_t>(reply->status()),
  });
}

Result<> DorvadClient::read_reply(http::Request request, record::AnyOut out) const {
  auto reply = TRY(send(std::move(request)));
  // A body that arrives but does not decode is `Codec`; one that does not arrive whole keeps the
  // kind that `read_capped` gave it.
  const auto read = record::read_json(TRY(read_capped(reply)), out);
  if (!read) return failure_over(read.error(), Codec);
  return {};
}

Result<> DorvadClient::into_unit(http::Request request) const {
  TRY(send(std::move(request)));
  return {};
}

std::string DorvadClient::to_string() const {
  // Only the origin and path are shown, so a user name, password or query in the base URL stays
  // out of logs.
  return fmt::format(R"(DorvadClient {{ base: {}, bearer: "<redacted>", cap_auth: {} }})",
                     quote(base_.origin() + base_.path()), cap_auth_.has_value());
}

Result<std::string> read_capped(http::Response& reply) {
  // An absent length compares as less than any number, so a reply that declares none passes here
  // and is left to the limit below. Exactly 16 MiB (16777216 bytes) is still allowed.
  if (const auto declared = reply.content_length(); declared > MAX_RESPONSE_BYTES) {
    return failure(Protocol, fmt::format("response body of {} bytes exceeds the {} byte limit",
                                         *declared, MAX_RESPONSE_BYTES));
  }

  // The limit is given to the read itself, so an undeclared body cannot fill memory before its
  // size is known.
  auto body = reply.bytes(MAX_RESPONSE_BYTES);
  if (body) return body;
  // Only excess size is a `Protocol` failure; a broken connection or a timeout during the read is
  // `Transport`.
  if (!body.error().find<http::BodyTooLarge>()) {
    return failure_over(untyped(body.error()), Transport);
  }
  return failure(Protocol,
                 fmt::format("response body exceeds the {} byte limit", MAX_RESPONSE_BYTES));
}

}  // namespace corvel::dorvad
