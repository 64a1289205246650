// Fetching from a server that may be hostile, within limits that every such road shares.
//
// A bounded client waits no longer than its time-out to connect, for the head of a reply and for
// each piece of a body, and is refused a redirect from https to plain http. What it brings is
// bounded too: a document by a cap on its kind and by its time-out in all; a download by the size
// that its record gives, and by a low speed over the time-out's window rather than by a total
// time, so that a large file may come over a slow link.
//
//   const http::Client client(http::bounded_options(tls, {.timeout = 60s}));
//   auto manifest = TRY(http::fetch_document(client, url, 8 << 20));
//   TRY(http::fetch_sized(client, artifact_url, size, [&](std::string_view piece) {...}));
#pragma once

#include <functional>

#include "corvel-http/client.hpp"

namespace corvel::http {

struct FetchLimits {
  /// For the connection, each wait and the whole of a document; none waits for ever.
  std::optional<Duration> timeout;
  /// `Flag` when `--timeout` gave the time-out, `Fixed` when it is the road's own.
  LimitOrigin origin = LimitOrigin::Flag;
  /// Bounds every request in all by the time-out too, for a road of calls and small documents
  /// only. A download of known size is held to its size and the lowest speed instead.
  bool each_request_in_all = false;
};

/// A transfer slower than this over the time-out's window fails.
inline constexpr long LOWEST_SPEED = 1024;

/// The options of a client that holds `limits`.
ClientOptions bounded_options(TlsConfig tls, const FetchLimits& limits);

/// GET, insisting on a 2xx status: anything else fails as "GET URL -> 404 Not Found".
Result<Response> get_success(const Client& client, std::string url, Headers headers = {});
/// ... of a request that sets its own time-out, or headers.
Result<Response> get_success(const Client& client, Request request);

/// How long a body of `size` bytes may take in all at the lowest speed, after the client's wait
/// for its head: a total time for a download whose size a server claims. None for a client that
/// waits for ever; a time past what a `Duration` holds is its largest.
std::optional<Duration> longest_transfer(const Client& client, uint64_t size);

/// A document whose kind is never larger than `cap` bytes, read whole within the client's
/// time-out in all. The first byte past the cap fails with `BodyTooLarge`.
Result<std::string> fetch_document(const Client& client, std::string url, size_t cap);

using Sink = std::function<Result<>(std::string_view)>;

/// Hands `sink` a body of exactly `size` bytes, piece by piece. A reply that announces another
/// size fails before its body is read; one that sends more fails at the first byte past `size`,
/// which `sink` never sees; one that ends short fails. A failure of `sink` is passed up as it is.
Result<> stream_sized(Response& reply, uint64_t size, const Sink& sink);

/// `get_success`, then `stream_sized`.
Result<> fetch_sized(const Client& client, std::string url, uint64_t size, const Sink& sink);

/// What is left of a body, up to `cap` bytes, for a refusal to quote. What follows is dropped.
std::string body_excerpt(Response& reply, size_t cap);

}  // namespace corvel::http
