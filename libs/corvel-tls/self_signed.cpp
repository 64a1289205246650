/*
 * Creates self-signed certificates and loads PEM identities into a TLS context. make_self_signed
 * generates a key, checks the requested names, fills in the certificate, signs it and then encodes
 * the result as PEM and DER. use_pem_identity works independently of it and sets the leaf, its
 * chain and the key, in that order.
 */
#include "corvel-tls/self_signed.hpp"

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "corvel-base/address.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-crypto/openssl.hpp"
#include "corvel-tls/x509.hpp"

namespace corvel::tls {
namespace {

using crypto::Owned;
using Bio = Owned<BIO, BIO_free>;
using Key = Owned<EVP_PKEY, EVP_PKEY_free>;
using Names = Owned<GENERAL_NAMES, GENERAL_NAMES_free>;

Error failed(SelfSignedStep step) {
  return Error::of(step, crypto::take_openssl_error());
}

std::string written_by(auto write) {
  const Bio bio(BIO_new(BIO_s_mem()));
  crypto::require(bio && write(bio.get()));
  char* data = nullptr;
  // data points into the BIO's own buffer, so the bytes are copied into the result before bio is
  // freed.
  const auto size = BIO_get_mem_data(bio.get(), &data);
  return {data, static_cast<size_t>(size)};
}

Result<Names> alternative_names(const std::vector<std::string>& names) {
  Names list(GENERAL_NAMES_new());
  crypto::require(list != nullptr);
  for (const std::string& name : names) {
    Owned<GENERAL_NAME, GENERAL_NAME_free> entry(GENERAL_NAME_new());
    crypto::require(entry != nullptr);
    if (auto address = IpAddr::parse(name)) {
      std::string bytes(address->width() / 8, '\0');
      uint128 bits = address->bits();
      for (size_t i = bytes.size(); i-- > 0; bits >>= 8) bytes[i] = static_cast<char>(bits & 0xff);
      ASN1_OCTET_STRING* octets = ASN1_OCTET_STRING_new();
      crypto::require(octets && ASN1_OCTET_STRING_set(octets, crypto::bytes_of(bytes),
                                                      static_cast<int>(bytes.size())));
      // The set0 call makes entry the owner of octets, so nothing here frees it.
      GENERAL_NAME_set0_value(entry.get(), GEN_IPADD, octets);
    } else {
      // An IA5String holds ASCII only, so an international name must come in its xn-- form.
      if (!is_ascii(name) || name.empty())
        return Error::of(SelfSignedStep::Names,
                         fmt::format("{} is no IP address and no ASCII DNS name", quote(name)));
      ASN1_IA5STRING* text = ASN1_IA5STRING_new();
      crypto::require(text && ASN1_STRING_set(text, name.data(), static_cast<int>(name.size())));
      GENERAL_NAME_set0_value(entry.get(), GEN_DNS, text);
    }
    crypto::require(sk_GENERAL_NAME_push(list.get(), entry.release()) > 0);
  }
  return list;
}

}  // namespace

Result<SelfSigned> make_self_signed(const SelfSignedRequest& request) {
  const Key key(EVP_EC_gen("P-256"));
  if (!key) return failed(SelfSignedStep::Key);
  const Names names = TRY(alternative_names(request.names));

  Certificate certificate(X509_new());
  X509* raw = certificate.get();
  crypto::require(raw != nullptr);
  X509_set_version(raw, X509_VERSION_3);
  Owned<BIGNUM, BN_free> number(BN_new());
  // With 64 random bits, two certificates of the same name are very unlikely to share a serial
  // number.
  crypto::require(number && BN_rand(number.get(), 64, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) &&
                  BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(raw)));
  crypto::require(ASN1_TIME_set(X509_getm_notBefore(raw), request.not_before.unix_seconds()) &&
                  ASN1_TIME_set(X509_getm_notAfter(raw), request.not_after.unix_seconds()));
  crypto::require(X509_set_pubkey(raw, key.get()));
  X509_NAME* subject = X509_get_subject_name(raw);
  // The subject must be complete before it is copied as the issuer, or the two names would differ
  // and the certificate would not be self-issued.
  crypto::require(X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                             crypto::bytes_of(request.common_name), -1, -1, 0) &&
                  X509_set_issuer_name(raw, subject));
  // Without names the extension is left out, as an empty list is not a valid one.
  if (!request.names.empty() &&
      !X509_add1_ext_i2d(raw, NID_subject_alt_name, names.get(), 0, X509V3_ADD_DEFAULT))
    return failed(SelfSignedStep::Names);
  // The signature covers the fields set above, so a later change to them would invalidate it.
  // X509_sign returns the signature's size, hence the test against 0.
  if (X509_sign(raw, key.get(), EVP_sha256()) == 0) return failed(SelfSignedStep::Sign);

  // The first call only measures. The second advances the pointer it is given, so out is separate
  // and der keeps its start.
  std::string der(static_cast<size_t>(i2d_X509(raw, nullptr)), '\0');
  unsigned char* out = crypto::writable_bytes_of(der);
  crypto::require(i2d_X509(raw, &out) > 0);
  return SelfSigned{
      .certificate_pem = written_by([&](BIO* bio) { return PEM_write_bio_X509(bio, raw); }),
      .key_pem = written_by([&](BIO* bio) {
        // No cipher is given, so the key is written unencrypted.
        return PEM_write_bio_PKCS8PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
      }),
      .certificate_der = std::move(der),
  };
}

Result<> use_pem_identity(ssl_ctx_st& context, const std::string& chain_pem,
                          const std::string& key_pem) {
  const Bio chain(BIO_new_mem_buf(chain_pem.data(), static_cast<int>(chain_pem.size())));
  crypto::require(chain != nullptr);
  Certificate leaf(PEM_read_bio_X509_AUX(chain.get(), nullptr, nullptr, nullptr));
  if (!leaf || SSL_CTX_use_certificate(&context, leaf.get()) != 1)
    return fail("load the certificate: {}", crypto::take_openssl_error());
  // Drops the issuers of an identity set earlier, which would otherwise be sent along with the new
  // ones.
  SSL_CTX_clear_chain_certs(&context);
  while (Certificate next{PEM_read_bio_X509(chain.get(), nullptr, nullptr, nullptr)}) {
    // The add0 call takes ownership only when it succeeds, so next keeps the certificate until
    // then.
    if (SSL_CTX_add0_chain_cert(&context, next.get()) != 1)
      return fail("load the certificate chain: {}", crypto::take_openssl_error());
    (void)next.release();  // the context owns it now
  }
  crypto::take_openssl_error();  // the end of the chain reads as an error

  const Bio key_text(BIO_new_mem_buf(key_pem.data(), static_cast<int>(key_pem.size())));
  crypto::require(key_text != nullptr);
  const Key key(PEM_read_bio_PrivateKey(key_text.get(), nullptr, nullptr, nullptr));
  // Comes after the certificate, because the check compares the key with the leaf that the context
  // already holds.
  if (!key || SSL_CTX_use_PrivateKey(&context, key.get()) != 1 ||
      SSL_CTX_check_private_key(&context) != 1)
    return fail("load the private key: {}", crypto::take_openssl_error());
  SSL_CTX_set_min_proto_version(&context, TLS1_2_VERSION);
  return {};
}

}  // namespace corvel::tls
