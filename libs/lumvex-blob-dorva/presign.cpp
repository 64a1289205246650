/*
 * Signs a URL by adding AWS Signature Version 4 parameters to its query. The same escaped pairs
 * feed both the canonical request and the final URL, so what is sent matches what was signed. The
 * signature is appended last because it cannot cover itself.
 */
#include "lumvex-blob-dorva/presign.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-crypto/digest.hpp"

namespace corvel::blob {
namespace {

constexpr const char* ALGORITHM = "AWS4-HMAC-SHA256";

void escape(std::string& text) {
  text = http::percent_encode_except(text, "-._~");
}

std::string query_of(const http::FormPairs& escaped) {
  return join(escaped, "&", [](const auto& pair) { return pair.first + '=' + pair.second; });
}

std::string canonical_request(http::Method method, const http::Url& url,
                              http::FormPairs escaped_query) {
  // Signature Version 4 wants the pairs sorted in their escaped form. The sort works on a copy, so
  // the URL keeps its own order.
  std::ranges::sort(escaped_query);
  return fmt::format("{}\n{}\n{}\nhost:{}\n\nhost\nUNSIGNED-PAYLOAD", http::method_name(method),
                     url.path(), query_of(escaped_query), url.authority());
}

}  // namespace

http::Url Presigner::presign(http::Method method, http::Url url, Time now, Duration ttl) const {
  const auto timestamp = now.format("%Y%m%dT%H%M%SZ");
  const std::string scope_parts[] = {now.format("%Y%m%d"), region, "s3", "aws4_request"};
  const auto scope = join(scope_parts, "/");

  auto query = http::form_parse(url.query().value_or(""));
  query.emplace_back("X-Amz-Algorithm", ALGORITHM);
  query.emplace_back("X-Amz-Credential", access_key_id + '/' + scope);
  query.emplace_back("X-Amz-Date", timestamp);
  query.emplace_back("X-Amz-Expires", std::to_string(whole_seconds(ttl)));
  query.emplace_back("X-Amz-SignedHeaders", "host");
  // Parsing undid any escapes in the URL's own query, so each name and value is escaped here
  // exactly once.
  for (auto& [name, value] : query) {
    escape(name);
    escape(value);
  }

  const auto string_to_sign =
      fmt::format("{}\n{}\n{}\n{}", ALGORITHM, timestamp, scope,
                  crypto::sha256_hex(canonical_request(method, url, query)));
  auto key = "AWS4" + secret_access_key.expose();
  // Each result keys the next HMAC, over date, region, service and terminator in that order, which
  // ties the key to one day and region.
  for (const auto& part : scope_parts) key = crypto::hmac_sha256(key, part);

  query.emplace_back("X-Amz-Signature", to_hex(crypto::hmac_sha256(key, string_to_sign)));
  url.set_query(query_of(query));
  return url;
}

}  // namespace corvel::blob
