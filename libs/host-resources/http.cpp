/*
 * Fetches over HTTP, either a capped document into memory or a body of known size into a file. The
 * shorter `http_download` makes a client with `blocking_client` and hands over to the longer one,
 * which passes each byte through one buffer to both the digest and the file. The digest is
 * returned, not compared, so the caller must check it.
 */
#include "host-resources/http.hpp"

#include <cstring>

#include <fcntl.h>

#include "corvel-client-core/hooks.hpp"
#include "corvel-crypto/digest.hpp"
#include "corvel-http/fetch.hpp"
#include "corvel-tls/client.hpp"

namespace host_resources::http {
namespace {

constexpr size_t BUFFER = 128 << 10;

}  // namespace

Result<corvel::http::Client> blocking_client() {
  return corvel::tls::build_bounded_client(corvel::client::fetch_limits(),
                                           corvel::tls::builtin_tls_client_config());
}

Result<std::string> http_get(std::string_view url, size_t cap) {
  return corvel::http::fetch_document(TRY(blocking_client()), std::string(url), cap);
}

Result<std::string> http_download(std::string_view url, uint64_t size, const Path& destination) {
  return http_download(TRY(blocking_client()), url, size, destination);
}

Result<std::string> http_download(const corvel::http::Client& client, std::string_view url,
                                  uint64_t size, const Path& destination) {
  // The reply is judged before the open below, whose O_TRUNC would otherwise empty an existing
  // file even on a 404.
  auto reply = TRY(corvel::http::get_success(client, std::string(url)));
  const auto file = TRY(corvel::open_file(destination, O_WRONLY | O_CREAT | O_TRUNC, 0666)
                            .context("creating {}", destination));

  corvel::crypto::Hasher digest(corvel::crypto::Algorithm::Sha256);
  const auto buffer = std::make_unique<char[]>(BUFFER);
  size_t filled = 0;
  const auto drain = [&]() -> Result<> {
    digest.update({buffer.get(), filled});
    TRY(corvel::write_all(file.get(), {buffer.get(), filled}).context("writing {}", destination));
    filled = 0;
    return {};
  };

  // A failed write stops the stream; it is reported as itself, not as a failed read.
  std::optional<corvel::Error> write_failure;
  auto streamed = corvel::http::stream_sized(reply, size, [&](std::string_view piece) -> Result<> {
    while (!piece.empty()) {
      // Takes what still fits: with 100000 bytes held, a piece of 50000 gives 31072 to fill the
      // buffer, which is drained, and the other 18928 start the next one.
      const size_t taken = std::min(piece.size(), BUFFER - filled);
      std::memcpy(buffer.get() + filled, piece.data(), taken);
      filled += taken;
      piece.remove_prefix(taken);
      if (filled < BUFFER) continue;
      if (auto drained = drain(); !drained) {
        write_failure = drained.error();
        return drained;
      }
    }
    return {};
  });
  if (write_failure) return *write_failure;
  TRY(std::move(streamed));
  // Writes and hashes the last, partly filled buffer. It has to come before `finish_hex`, or the
  // tail would be absent from both the file and the digest.
  TRY(drain());
  return digest.finish_hex();
}

}  // namespace host_resources::http
