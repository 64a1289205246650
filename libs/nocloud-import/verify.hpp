// How a downloaded image is proved to be the vendor's: against a digest fixed when the release was
// resolved, against a checksum list or a sidecar that the vendor publishes beside the image, or by
// the TLS connection alone. Lists and sidecars are fetched over HTTPS with the caller's client; no
// signature is read. The reference digest is always had before the local file is read.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "corvel-base/file.hpp"
#include "corvel-base/result.hpp"
#include "corvel-http/client.hpp"
#include "corvel-http/url.hpp"

namespace corvel::nocloud {

class Verifier {
 public:
  virtual ~Verifier() = default;
  /// `sha256_hex` is the lower-case SHA-256 of the file at `path`, taken while it was downloaded.
  /// Prints what it proved on standard error.
  virtual Result<> verify(const Path& path, std::string_view sha256_hex,
                          const http::Client& client) const = 0;
};

struct Sha256Pinned final : Verifier {
  std::string expected;

  explicit Sha256Pinned(std::string expected) : expected(std::move(expected)) {}
  Result<> verify(const Path& path, std::string_view sha256_hex,
                  const http::Client& client) const override;
};

/// A GNU-form list: "<digest>  <name>".
struct Sha256SumsTls final : Verifier {
  http::Url sums_url;
  std::string filename;

  Sha256SumsTls(http::Url sums_url, std::string filename)
      : sums_url(std::move(sums_url)), filename(std::move(filename)) {}
  Result<> verify(const Path& path, std::string_view sha256_hex,
                  const http::Client& client) const override;
};

/// A BSD-form list: "SHA256 (<name>) = <digest>".
struct Sha256BsdSumsTls final : Verifier {
  http::Url sums_url;
  std::string filename;

  Sha256BsdSumsTls(http::Url sums_url, std::string filename)
      : sums_url(std::move(sums_url)), filename(std::move(filename)) {}
  Result<> verify(const Path& path, std::string_view sha256_hex,
                  const http::Client& client) const override;
};

/// A GNU-form list of SHA-512 digests.
struct Sha512SumsTls final : Verifier {
  http::Url sums_url;
  std::string filename;

  Sha512SumsTls(http::Url sums_url, std::string filename)
      : sums_url(std::move(sums_url)), filename(std::move(filename)) {}
  Result<> verify(const Path& path, std::string_view sha256_hex,
                  const http::Client& client) const override;
};

/// A file whose first word is the image's SHA-512.
struct Sha512SidecarTls final : Verifier {
  http::Url sidecar_url;

  explicit Sha512SidecarTls(http::Url sidecar_url) : sidecar_url(std::move(sidecar_url)) {}
  Result<> verify(const Path& path, std::string_view sha256_hex,
                  const http::Client& client) const override;
};

/// No digest can be had; says why, and accepts the file.
struct TlsTrustOnly final : Verifier {
  std::string reason;

  explicit TlsTrustOnly(std::string reason) : reason(std::move(reason)) {}
  Result<> verify(const Path& path, std::string_view sha256_hex,
                  const http::Client& client) const override;
};

/// The digest that a GNU-form list gives `filename`: the first line that names it, after any
/// leading "*". A line without white space ends the search. The digest is returned as written.
std::optional<std::string> parse_sums_file(std::string_view text, std::string_view filename);

/// The same for the BSD form, whatever the algorithm word: the text after "=" on the first line
/// that holds "(<filename>)" followed by "=" and something.
std::optional<std::string> parse_bsd_sums_file(std::string_view text, std::string_view filename);

/// Fetches a GNU-form list and looks `filename` up in it.
Result<std::string> fetch_and_parse_sums(const http::Client& client, const http::Url& url,
                                         std::string_view filename);

/// The lower-case SHA-512 of a file, read through one 64 KiB buffer.
Result<std::string> sha512_file(const Path& path);

/// Two lower-case hexadecimal digits per byte.
std::string format_hex(std::string_view bytes);

}  // namespace corvel::nocloud
