/*
 * Turns an operator's TOML text into a ResolvedImage in two steps. Parsing fills a Profile, and
 * the rvalue-only conversion then checks it and moves most of its strings out. A bad URL or digest
 * becomes an error before anything has been moved from the profile.
 */
#include "nocloud-import/custom_toml.hpp"

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/table.hpp"
#include "corvel-record/toml.hpp"

namespace corvel::nocloud::custom_toml {

CORVEL_RECORD(Profile, FIELD(url), FIELD(os), FIELD(series), FIELD(version), FIELD(sha256),
              FIELD(description), FIELD(homepage), FIELD(ssh_key), FIELD(format));

namespace {

constexpr size_t DIGEST_LENGTH = 64;

}  // namespace

Result<Profile> Profile::from_toml(std::string_view text) {
  return record::from_toml<Profile>(text);
}

Result<ResolvedImage> Profile::into_resolved() && {
  auto image_url = TRY(http::Url::parse(url).context("invalid url {}", quote(url)));
  auto homepage_url =
      TRY(http::Url::parse(homepage).context("invalid homepage {}", quote(homepage)));
  // Whitespace around the digest is tolerated, but the count is taken after trimming, so 63 digits
  // and a space fail with 63 chars reported.
  const auto digest = trim(sha256);
  if (digest.size() != DIGEST_LENGTH || !all_bytes(digest, is_hex_digit)) {
    return fail("sha256 must be exactly 64 hex chars, got {} chars: {}", digest.size(),
                quote(digest));
  }
  auto lower = ascii_lower(digest);
  return ResolvedImage{
      .url = std::move(image_url),
      .os = std::move(os),
      .series = std::move(series),
      .version = std::move(version),
      .description = std::move(description),
      .homepage = std::move(homepage_url),
      .sha256 = lower,
      .verifier = std::make_unique<Sha256Pinned>(lower),
      .ssh_key = ssh_key,
      .format = format,
  };
}

}  // namespace corvel::nocloud::custom_toml
