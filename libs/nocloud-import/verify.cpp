/*
 * Carries out the download checks that a resolved image brings with it. The SHA-256 checks use the
 * digest taken during the download and do not open the file, while the SHA-512 ones hash it here,
 * at the cost of a second pass over the image. A list or sidecar is fetched anew on each call and
 * reduced to one reference digest, and `compare` alone then decides between match and mismatch. A
 * failed fetch, lookup or read comes back as an error, so it cannot pass for a match.
 */
#include "nocloud-import/verify.hpp"

#include <fcntl.h>

#include "corvel-base/descriptor.hpp"
#include "corvel-base/file.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-crypto/digest.hpp"
#include "nocloud-import/fetch.hpp"
#include "nocloud-import/tokens.hpp"

namespace corvel::nocloud {
namespace {

constexpr size_t HASH_BUFFER = 64 * 1024;

/// The lines of a checksum list that can hold an entry: trimmed, neither blank nor a comment.
template <class Visit>
void for_each_entry_line(std::string_view text, Visit visit) {
  for (const auto raw : lines(text)) {
    const auto line = trim(raw);
    if (line.empty() || line.starts_with('#')) continue;
    // A false from `visit` ends the walk, which is how both parsers keep the first entry when a
    // name is listed twice.
    if (!visit(line)) return;
  }
}

Result<std::string> fetch_reference(const http::Client& client, const http::Url& url) {
  return fetch_text_announced(client, url.to_string());
}

// The digests are compared as text with no folding of case. The actual one is lower-case
// hexadecimal, so the reference has to be written that way to match.
Result<> compare(std::string_view algorithm, std::string_view reference, std::string_view actual,
                 std::string_view source) {
  if (reference == actual) {
    if (algorithm == "sha256") {
      progress("Checksum OK: {}\n", actual);
    } else {
      progress("Checksum OK ({}): {}\n", algorithm, actual);
    }
    return {};
  }
  // Only a pinned digest comes without a source; for the others the message names the URL that
  // gave the expected value.
  if (source.empty()) {
    return fail("{} mismatch\n  expected: {}\n  actual:   {}", algorithm, reference, actual);
  }
  return fail("{} mismatch\n  expected: {} (from {})\n  actual:   {}", algorithm, reference, source,
              actual);
}

}  // namespace

std::optional<std::string> parse_sums_file(std::string_view text, std::string_view filename) {
  std::optional<std::string> found;
  for_each_entry_line(text, [&](std::string_view line) {
    // In "ab12  *x.img" the gap is at 4: the digest is the first four characters, and the rest,
    // trimmed and without its star, is "x.img". The whole remainder is the name, so inner spaces
    // belong to it.
    const size_t gap = first_whitespace(line);
    if (gap == std::string_view::npos) return false;
    const auto name = trim_start(trim(line.substr(gap)), '*');
    if (name == filename) {
      found = std::string(line.substr(0, gap));
      return false;
    }
    return true;
  });
  return found;
}

std::optional<std::string> parse_bsd_sums_file(std::string_view text, std::string_view filename) {
  // The parentheses are part of the needle, so "x.img" is not found inside "(old-x.img)".
  const std::string needle = fmt::format("({})", filename);
  std::optional<std::string> found;
  for_each_entry_line(text, [&](std::string_view line) {
    const size_t at = line.find(needle);
    // Unlike in the GNU parser, a line of another shape is passed over and the search goes on.
    if (at == std::string_view::npos) return true;
    // In "SHA256 (x.img) = ab12" the needle is at 7 and is 7 long, so the rest starts at 14 and
    // leaves "= ab12", then "ab12".
    const auto rest = trim_start(line.substr(at + needle.size()));
    if (!rest.starts_with('=')) return true;
    const auto digest = trim(rest.substr(1));
    if (digest.empty()) return true;
    found = std::string(digest);
    return false;
  });
  return found;
}

Result<std::string> fetch_and_parse_sums(const http::Client& client, const http::Url& url,
                                         std::string_view filename) {
  const auto text = TRY(fetch_reference(client, url));
  if (auto digest = parse_sums_file(text, filename)) return *std::move(digest);
  return fail("filename {} not found in {}", filename, url.to_string());
}

Result<std::string> sha512_file(const Path& path) {
  const auto file = TRY(open_file(path, O_RDONLY).context("open {}", path.string()));
  crypto::Hasher hasher(crypto::Algorithm::Sha512);
  std::string buffer(HASH_BUFFER, '\0');
  // A read of zero bytes is the end of the file. A read may fill only part of the buffer, so just
  // the first `got` bytes are hashed; those after them are left from earlier reads.
  while (const size_t got = TRY(read_some(file.get(), buffer.data(), buffer.size()))) {
    hasher.update(std::string_view(buffer).substr(0, got));
  }
  return hasher.finish_hex();
}

std::string format_hex(std::string_view bytes) {
  return to_hex(bytes);
}

Result<> Sha256Pinned::verify(const Path&, std::string_view sha256_hex, const http::Client&) const {
  return compare("sha256", expected, sha256_hex, "");
}

Result<> Sha256SumsTls::verify(const Path&, std::string_view sha256_hex,
                               const http::Client& client) const {
  const auto reference = TRY(fetch_and_parse_sums(client, sums_url, filename));
  return compare("sha256", reference, sha256_hex, sums_url.to_string());
}

Result<> Sha256BsdSumsTls::verify(const Path&, std::string_view sha256_hex,
                                  const http::Client& client) const {
  const auto text = TRY(fetch_reference(client, sums_url));
  const auto reference = parse_bsd_sums_file(text, filename);
  if (!reference) return fail("filename {} not found in {}", filename, sums_url.to_string());
  return compare("sha256", *reference, sha256_hex, sums_url.to_string());
}

// The SHA-256 from the download cannot be set against a SHA-512 list, so it goes unused and the
// file is hashed again.
Result<> Sha512SumsTls::verify(const Path& path, std::string_view,
                               const http::Client& client) const {
  const auto reference = TRY(fetch_and_parse_sums(client, sums_url, filename));
  return compare("sha512", reference, TRY(sha512_file(path)), sums_url.to_string());
}

Result<> Sha512SidecarTls::verify(const Path& path, std::string_view,
                                  const http::Client& client) const {
  const auto text = TRY(fetch_reference(client, sidecar_url));
  // No file name is checked: a bare "ab12" and "ab12  x.img" both give "ab12".
  const auto words = split_whitespace(text);
  if (words.empty()) return fail("empty sha512 sidecar at {}", sidecar_url.to_string());
  return compare("sha512", words.front(), TRY(sha512_file(path)), sidecar_url.to_string());
}

Result<> TlsTrustOnly::verify(const Path&, std::string_view, const http::Client&) const {
  progress("Trust: TLS only — {}\n", reason);
  return {};
}

}  // namespace corvel::nocloud
