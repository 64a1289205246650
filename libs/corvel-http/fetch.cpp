/*
 * Sets up bounded clients and reads replies within a size. `bounded_options` turns one time-out
 * into the separate limits of a client, and the fetching functions read them back from the
 * client's options. Documents are gathered whole up to a cap, while downloads go through
 * `stream_sized`, which counts the bytes on their way to the sink. `body_excerpt` is the lenient
 * one: it keeps whatever came and reports no failure.
 */
#include "corvel-http/fetch.hpp"

#include "corvel-http/status.hpp"

namespace corvel::http {

ClientOptions bounded_options(TlsConfig tls, const FetchLimits& limits) {
  ClientOptions options{.tls = std::move(tls),
                        .connect_timeout = limits.timeout,
                        .read_timeout = limits.timeout,
                        .limit_origin = limits.origin,
                        .refuse_downgrade = true};
  // The time-out doubles as the window for the speed, so without one there is no low-speed limit
  // either.
  if (limits.timeout) options.low_speed = LowSpeed{LOWEST_SPEED, *limits.timeout};
  if (limits.each_request_in_all) options.timeout = limits.timeout;
  return options;
}

Result<Response> get_success(const Client& client, std::string url, Headers headers) {
  return get_success(client, Request{.url = std::move(url), .headers = std::move(headers)});
}

Result<Response> get_success(const Client& client, Request request) {
  // Copied first, because the request is moved away and the messages below still need its URL.
  const auto url = request.url;
  auto reply = TRY(client.send(std::move(request)).context("fetching {}", url));
  if (!reply.is_success()) return fail("GET {} -> {}", url, status_text(reply.status()));
  return reply;
}

std::optional<Duration> longest_transfer(const Client& client, uint64_t size) {
  const auto wait = client.options().read_timeout;
  if (!wait) return std::nullopt;
  // The added second covers the remainder of the division. For 1 MiB and a wait of 60s this gives
  // 1024 + 1 seconds, and 1085s in all.
  const uint64_t transfer = size / LOWEST_SPEED + 1;
  const auto most = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(Duration::max() - *wait).count());
  // Tested before the sum, which could otherwise overflow for a huge claimed size.
  if (transfer >= most) return Duration::max();
  return *wait + std::chrono::seconds(transfer);
}

Result<std::string> fetch_document(const Client& client, std::string url, size_t cap) {
  // The client applies its read time-out to each wait; set as the request's own, it bounds the
  // whole exchange. If it is absent, the client's total time-out applies, if any.
  const auto whole = client.options().read_timeout;
  auto reply = TRY(client.send({.url = url, .timeout = whole}).context("fetching {}", url));
  if (!reply.is_success()) return fail("GET {} -> {}", url, status_text(reply.status()));
  return reply.bytes(cap).context("reading body of {}", url);
}

Result<> stream_sized(Response& reply, uint64_t size, const Sink& sink) {
  // Without the query, which may hold a signature.
  const auto url = reply.url().origin() + reply.url().path();
  // A reply need not announce its length; then the count below alone decides.
  if (const auto declared = reply.content_length(); declared && *declared != size) {
    return fail("{} announces {} bytes where its record gives {}", url, *declared, size);
  }

  uint64_t received = 0;
  std::optional<Error> sink_failure;
  auto streamed = reply.stream([&](std::string_view piece) -> Result<> {
    // `received` never exceeds `size`, so the subtraction cannot wrap. With 8 of 10 bytes in, a
    // piece of 3 fails whole, and the sink gets none of it.
    if (piece.size() > size - received) {
      return fail("{} sent more than the {} bytes that its record gives", url, size);
    }
    received += piece.size();
    if (auto taken = sink(piece); !taken) {
      sink_failure = taken.error();
      return taken;
    }
    return {};
  });
  // Comes before the `TRY`, which would add "reading body of ..." to a failure that was the sink's
  // own.
  if (sink_failure) return *sink_failure;
  TRY(std::move(streamed).context("reading body of {}", url));
  if (received < size) return fail("{} ended after {} of {} bytes", url, received, size);
  return {};
}

Result<> fetch_sized(const Client& client, std::string url, uint64_t size, const Sink& sink) {
  auto reply = TRY(get_success(client, std::move(url)));
  return stream_sized(reply, size, sink);
}

std::string body_excerpt(Response& reply, size_t cap) {
  std::string text;
  reply
      .stream([&](std::string_view piece) -> Result<> {
        // With a cap of 5, "abc" and then "defg" give "abcde". The failure returned at the cap
        // only serves to stop the stream, and is ignored like a real one.
        text.append(piece.substr(0, cap - text.size()));
        if (text.size() < cap) return {};
        return fail("enough");
      })
      .ignore();
  return text;
}

}  // namespace corvel::http
