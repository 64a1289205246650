/*
 * Downloads vendor documents as text and reports progress on standard error. Each layer adds to
 * the one below: get_ok sends the request and rejects error statuses, fetch_text reads and decodes
 * the body, and the announced form prints the URL first.
 */
#include "nocloud-import/fetch.hpp"

#include "corvel-base/unicode.hpp"
#include "nocloud-import/vendor.hpp"

namespace corvel::nocloud {

void progress_line(std::string_view line) {
  // One line feed is cut before scrubbing and one is printed after it, so a line ends the same way
  // whether or not it came with one.
  const auto text = line.ends_with('\n') ? line.substr(0, line.size() - 1) : line;
  fmt::print(stderr, "{}\n", scrub(text));
  std::fflush(stderr);
}

Result<http::Response> get_ok(const http::Client& client, std::string_view url,
                              http::Headers headers) {
  // The time-out of each wait bounds the whole of a document too: a trickle ends as a silence does.
  auto reply = TRY(client
                       .send({.url = std::string(url),
                              .headers = std::move(headers),
                              .timeout = client.options().read_timeout})
                       .context("GET {}", url));
  TRY(reply.error_for_status().context("status from {}", url));
  return reply;
}

Result<std::string> fetch_text(const http::Client& client, std::string_view url,
                               http::Headers headers) {
  auto reply = TRY(get_ok(client, url, std::move(headers)));
  // The limit of 16 MiB goes to the read itself, and decoding starts only once the whole body has
  // arrived.
  return from_utf8_lossy(TRY(reply.bytes(LARGEST_DOCUMENT).context("read body of {}", url)));
}

Result<std::string> fetch_text_announced(const http::Client& client, std::string_view url,
                                         http::Headers headers) {
  progress("Fetching {}\n", url);
  return fetch_text(client, url, std::move(headers));
}

http::Headers code_host_headers() {
  http::Headers headers;
  headers.set("User-Agent", std::string(USER_AGENT));
  headers.set("Accept", "application/vnd.github+json");
  return headers;
}

}  // namespace corvel::nocloud
