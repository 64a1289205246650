#include "host-resources/http.hpp"

#include <cstring>

#include <fcntl.h>

#include "corvel-crypto/digest.hpp"
#include "corvel-http/status.hpp"
#include "corvel-tls/client.hpp"

namespace host_resources::http {
namespace {

using namespace std::chrono_literals;
using corvel::http::Response;

constexpr size_t BUFFER = 128 << 10;

Result<Response> get_success(std::string_view url) {
  const auto client = TRY(blocking_client());
  auto reply = TRY(client.get(std::string(url)).context("fetching {}", url));
  if (!reply.is_success())
    return corvel::fail("GET {} -> {}", url, corvel::http::status_text(reply.status()));
  return reply;
}

}  // namespace

Result<corvel::http::Client> blocking_client() {
  corvel::tls::install_default_crypto_provider();
  return corvel::http::Client({
      .tls = corvel::tls::builtin_tls_client_config(),
      .timeout = std::nullopt,
      .connect_timeout = 30s,
  });
}

Result<std::string> http_get(std::string_view url) {
  auto reply = TRY(get_success(url));
  return std::move(reply).bytes().context("reading body of {}", url);
}

Result<std::string> http_download(std::string_view url, const Path& destination) {
  auto reply = TRY(get_success(url));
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
  auto streamed = reply.stream([&](std::string_view piece) -> Result<> {
    while (!piece.empty()) {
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
  TRY(std::move(streamed).context("reading body of {}", url));
  TRY(drain());
  return digest.finish_hex();
}

}  // namespace host_resources::http
