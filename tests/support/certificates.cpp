#include "support/certificates.hpp"

#include <atomic>
#include <optional>

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include "corvel-crypto/openssl.hpp"

namespace corvel::testing {
namespace {

using crypto::Owned;
using crypto::require;
using Bio = Owned<BIO, BIO_free>;
using Certificate = Owned<X509, X509_free>;
using Key = Owned<EVP_PKEY, EVP_PKEY_free>;

struct Profile {
  std::string common_name;
  int extension;
  std::string extension_value;
  Duration lifetime = 24h;
};

Profile authority(const std::string& common_name) {
  return {common_name, NID_basic_constraints, "critical,CA:TRUE"};
}

Bio reader(const std::string& text) {
  return Bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

std::string written_by(auto write) {
  const Bio bio(BIO_new(BIO_s_mem()));
  require(write(bio.get()));
  char* data = nullptr;
  const auto size = BIO_get_mem_data(bio.get(), &data);
  return {data, static_cast<size_t>(size)};
}

Certificate unsigned_certificate(const Profile& profile, EVP_PKEY* key) {
  static std::atomic<long> serial = 0;
  constexpr long WEEK = 7 * 24 * 3600;

  Certificate certificate(X509_new());
  X509* raw = certificate.get();
  X509_set_version(raw, X509_VERSION_3);
  ASN1_INTEGER_set(X509_get_serialNumber(raw), ++serial);
  X509_gmtime_adj(X509_getm_notBefore(raw), -WEEK);
  X509_gmtime_adj(X509_getm_notAfter(raw), whole_seconds(profile.lifetime));
  X509_set_pubkey(raw, key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(raw), "CN", MBSTRING_UTF8,
                             crypto::bytes_of(profile.common_name), -1, -1, 0);

  const Owned<X509_EXTENSION, X509_EXTENSION_free> extension(
      X509V3_EXT_conf_nid(nullptr, nullptr, profile.extension, profile.extension_value.c_str()));
  require(extension && X509_add_ext(raw, extension.get(), -1));
  return certificate;
}

/// Self-signed when there is no issuer.
Identity create(const Profile& profile, const std::optional<Identity>& issuer) {
  const Key key(EVP_EC_gen("P-256"));
  const auto certificate = unsigned_certificate(profile, key.get());

  Certificate parent;
  Key parent_key;
  if (issuer) {
    parent.reset(PEM_read_bio_X509(reader(issuer->chain_pem).get(), nullptr, nullptr, nullptr));
    parent_key.reset(
        PEM_read_bio_PrivateKey(reader(issuer->key_pem).get(), nullptr, nullptr, nullptr));
  }
  X509_set_issuer_name(certificate.get(),
                       X509_get_subject_name(issuer ? parent.get() : certificate.get()));
  require(X509_sign(certificate.get(), issuer ? parent_key.get() : key.get(), EVP_sha256()));

  return {
      .chain_pem = written_by([&](BIO* bio) { return PEM_write_bio_X509(bio, certificate.get()); }),
      .key_pem = written_by([&](BIO* bio) {
        return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
      }),
  };
}

}  // namespace

TestCa::TestCa(const std::string& common_name) {
  auto root = create(authority(common_name), std::nullopt);
  pem_ = std::move(root.chain_pem);
  key_pem_ = std::move(root.key_pem);
}

TestCa TestCa::subordinate(const std::string& common_name) const {
  auto identity = create(authority(common_name), Identity{pem_, key_pem_});
  TestCa below = *this;
  below.intermediates_pem_ = identity.chain_pem + intermediates_pem_;
  below.pem_ = std::move(identity.chain_pem);
  below.key_pem_ = std::move(identity.key_pem);
  return below;
}

Identity TestCa::issue(const std::string& names, Duration lifetime) const {
  auto identity =
      create({"Test peer", NID_subject_alt_name, names, lifetime}, Identity{pem_, key_pem_});
  identity.chain_pem += intermediates_pem_;
  return identity;
}

}  // namespace corvel::testing
