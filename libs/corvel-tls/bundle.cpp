/*
 * Reads a bundle directory's files into a Slot that a server can present. Slot::load takes the
 * chain and key texts, digests them, reads the optional metadata and hands both texts to parse,
 * which decodes them into a LoadedKey and checks that leaf and key belong together. TRY returns
 * the first failure, so a Slot comes out only when each step succeeded. parse_certified_key enters
 * at parse, with texts that come from no directory.
 */
#include "corvel-tls/bundle.hpp"

#include <algorithm>
#include <utility>

#include <openssl/ssl.h>

#include "corvel-crypto/digest.hpp"
#include "corvel-crypto/encoding.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"
#include "corvel-tls/client.hpp"
#include "corvel-tls/x509.hpp"

namespace corvel::tls {

CORVEL_RECORD(BundleMeta, FIELD(certificate_id).defaulted(), FIELD(names).defaulted(),
              FIELD(issuer).defaulted(), FIELD(not_after).defaulted(),
              FIELD(generation).defaulted());

namespace {

using Kind = BundleError::Kind;
using PrivateKey = crypto::Owned<EVP_PKEY, EVP_PKEY_free>;

struct LoadedKey final : CertifiedKey {
  Certificate leaf;
  CertificateStack issuers{sk_X509_new_null()};
  PrivateKey key;

  // OpenSSL takes its own references here, so the connection may outlive this object.
  // SSL_set1_chain applies to the connection's current certificate, which SSL_use_certificate
  // selects, so the leaf has to go first.
  bool present_on(SSL& connection) const override {
    return SSL_use_certificate(&connection, leaf.get()) == 1 &&
           SSL_use_PrivateKey(&connection, key.get()) == 1 &&
           SSL_set1_chain(&connection, issuers.get()) == 1;
  }
};

Error bundle_error(Kind kind, Path path, std::string reason = "") {
  return Error::of(BundleError{kind, std::move(path), std::move(reason)});
}

Error refused_by_openssl() {
  return bundle_error(Kind::KeyMismatch, {}, crypto::take_openssl_error());
}

// Keeps the order of the file, by which parse finds the leaf. A malformed section fails the whole
// file, while a well-formed one with another label is passed over.
Result<std::vector<std::string>> read_chain(std::string_view pem, const Path& path) {
  std::vector<std::string> chain;
  for (auto& section : crypto::pem_decode(pem)) {
    if (!section) return bundle_error(Kind::InvalidPem, path, section.error().message());
    if (section->label == "CERTIFICATE") chain.push_back(std::move(section->der));
  }
  if (chain.empty()) return bundle_error(Kind::NoCertificates, path);
  return chain;
}

Result<std::string> read_private_key(std::string_view pem, const Path& path) {
  for (auto& section : crypto::pem_decode(pem)) {
    if (!section) return bundle_error(Kind::InvalidPem, path, section.error().message());
    // The first key section wins. Its label is not passed on, because d2i_AutoPrivateKey tells the
    // key forms apart by their bytes.
    for (const auto* label : {"PRIVATE KEY", "RSA PRIVATE KEY", "EC PRIVATE KEY"}) {
      if (section->label == label) return std::move(section->der);
    }
  }
  return bundle_error(Kind::NoPrivateKey, path);
}

/// `paths` only names the files in errors.
Result<std::shared_ptr<const CertifiedKey>> parse(std::string_view chain_pem,
                                                  std::string_view key_pem,
                                                  const BundlePaths& paths) {
  install_default_crypto_provider();
  const auto chain = TRY(read_chain(chain_pem, paths.chain()));
  const auto key_der = TRY(read_private_key(key_pem, paths.key()));

  auto loaded = std::make_shared<LoadedKey>();
  for (const auto& der : chain) {
    auto certificate = decode_certificate(der);
    if (!certificate) return refused_by_openssl();
    // Three certificates give one leaf and two issuers. read_chain never returns an empty chain,
    // so the leaf is set once the loop ends.
    if (loaded->leaf) {
      push(loaded->issuers.get(), std::move(certificate));
    } else {
      loaded->leaf = std::move(certificate);
    }
  }

  // d2i_AutoPrivateKey advances the pointer it is given, hence a variable of its own.
  const unsigned char* bytes = crypto::bytes_of(key_der);
  loaded->key.reset(d2i_AutoPrivateKey(nullptr, &bytes, static_cast<long>(key_der.size())));
  if (!loaded->key || X509_check_private_key(loaded->leaf.get(), loaded->key.get()) != 1) {
    return refused_by_openssl();
  }
  return loaded;
}

Result<std::string> read_bundle_file(const Path& path) {
  auto content = read_file(path);
  if (!content) return bundle_error(Kind::Read, path, content.error().message());
  return content;
}

// A missing file is no failure: the slot then has no names and can serve only as the fallback. A
// file that is there but cannot be read or parsed does fail the slot.
Result<std::optional<BundleMeta>> read_meta(const Path& path) {
  if (!path_exists(path)) return std::nullopt;
  auto meta = record::from_json<BundleMeta>(TRY(read_bundle_file(path)));
  if (!meta) return bundle_error(Kind::InvalidMetadata, path, meta.error().message());
  return std::move(meta).ok();
}

}  // namespace

std::string BundleError::message() const {
  switch (kind) {
    case Kind::Read:
      return fmt::format("read {}: {}", path, reason);
    case Kind::NoCertificates:
      return fmt::format("{}: no PEM certificates found", path);
    case Kind::InvalidPem:
      return fmt::format("{}: invalid PEM: {}", path, reason);
    case Kind::NoPrivateKey:
      return fmt::format("{}: no private key found (expected PKCS#8 PEM)", path);
    case Kind::InvalidMetadata:
      return fmt::format("{}: invalid bundle metadata: {}", path, reason);
    case Kind::KeyMismatch:
      return fmt::format("certificate chain and private key do not match: {}", reason);
  }
  std::unreachable();
}

Result<std::shared_ptr<const CertifiedKey>> parse_certified_key(std::string_view chain_pem,
                                                                std::string_view key_pem) {
  return parse(chain_pem, key_pem, {.dir = ""});
}

Result<Slot> Slot::load(const BundlePaths& paths) {
  // The digests below are taken from the same texts that are parsed, so they describe the served
  // pair even if the files change meanwhile.
  const auto chain_pem = TRY(read_bundle_file(paths.chain()));
  const auto key_pem = TRY(read_bundle_file(paths.key()));
  return Slot{
      .dir = paths.dir,
      .chain_sha256 = crypto::sha256_hex(chain_pem),
      .key_sha256 = crypto::sha256_hex(key_pem),
      .meta = TRY(read_meta(paths.meta())),
      .key = TRY(parse(chain_pem, key_pem, paths)),
  };
}

std::span<const std::string> Slot::names() const {
  if (!meta) return {};
  return meta->names;
}

// Order counts, since a resolver takes the first match and falls back to the first slot: {A, B}
// and {B, A} differ. The digests cover the raw text, so even an added blank line makes a slot
// different.
bool slots_equivalent(std::span<const Slot> a, std::span<const Slot> b) {
  return std::ranges::equal(a, b, [](const Slot& left, const Slot& right) {
    return left.chain_sha256 == right.chain_sha256 && left.key_sha256 == right.key_sha256 &&
           std::ranges::equal(left.names(), right.names());
  });
}

}  // namespace corvel::tls
