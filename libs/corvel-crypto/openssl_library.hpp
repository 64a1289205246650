// OpenSSL, opened by the first call into it rather than by the loader at start: most commands
// never sign, hash or shake hands, and a start that maps libssl and libcrypto costs each of them
// a hundred and more page faults. Included by openssl.hpp; not for other headers to include.
//
// Each function that the project calls is an object of the same name in namespace `corvel`.
// Unqualified lookup from the project's namespaces finds it before the library's own declaration,
// and so do the calls that OpenSSL's macros expand to (`SSL_CTX_set_min_proto_version` is a call
// of `SSL_CTX_ctrl`). A function missing from the list below is a link error, not a silent load.
//
// libcurl, opened when the first request is made, brings the same libssl: the library is opened
// once, and the contexts that libcurl makes are configured by the functions found here.
#pragma once

#include <atomic>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace corvel::crypto {

/// The address of OpenSSL's function `name`, opening the library on the first call. A library
/// that cannot be opened, or lacks the function, ends the process as the loader would have.
void* openssl_symbol(const char* name);

/// One of OpenSSL's functions, looked up by its name when it is first called.
class OpenSslSymbol {
 public:
  explicit constexpr OpenSslSymbol(const char* name) : name_(name) {}
  OpenSslSymbol(const OpenSslSymbol&) = delete;
  OpenSslSymbol& operator=(const OpenSslSymbol&) = delete;

 protected:
  void* address() const {
    void* found = address_.load(std::memory_order_acquire);
    if (found) return found;
    found = openssl_symbol(name_);
    address_.store(found, std::memory_order_release);
    return found;
  }

 private:
  const char* name_;
  mutable std::atomic<void*> address_ = nullptr;
};

template <class Function>
class OpenSslFunction;

template <class Result, class... Args>
class OpenSslFunction<Result (*)(Args...)> : OpenSslSymbol {
 public:
  using OpenSslSymbol::OpenSslSymbol;

  Result operator()(Args... args) const {
    return reinterpret_cast<Result (*)(Args...)>(address())(args...);
  }
};

/// One that takes a variable list of arguments after its fixed ones (`EVP_PKEY_Q_keygen`).
template <class Result, class... Args>
class OpenSslFunction<Result (*)(Args..., ...)> : OpenSslSymbol {
 public:
  using OpenSslSymbol::OpenSslSymbol;

  template <class... More>
  Result operator()(Args... args, More... more) const {
    return reinterpret_cast<Result (*)(Args..., ...)>(address())(args..., more...);
  }
};

}  // namespace corvel::crypto

#define CORVEL_OPENSSL_FUNCTION(name) \
  inline constinit ::corvel::crypto::OpenSslFunction<decltype(&::name)> name{#name};

namespace corvel {

// clang-format off
CORVEL_OPENSSL_FUNCTION(ASN1_IA5STRING_new)
CORVEL_OPENSSL_FUNCTION(ASN1_OCTET_STRING_new)
CORVEL_OPENSSL_FUNCTION(ASN1_OCTET_STRING_set)
CORVEL_OPENSSL_FUNCTION(ASN1_STRING_get0_data)
CORVEL_OPENSSL_FUNCTION(ASN1_STRING_length)
CORVEL_OPENSSL_FUNCTION(ASN1_STRING_set)
CORVEL_OPENSSL_FUNCTION(ASN1_TIME_set)
CORVEL_OPENSSL_FUNCTION(BIO_ctrl)
CORVEL_OPENSSL_FUNCTION(BIO_free)
CORVEL_OPENSSL_FUNCTION(BIO_new)
CORVEL_OPENSSL_FUNCTION(BIO_new_mem_buf)
CORVEL_OPENSSL_FUNCTION(BIO_s_mem)
CORVEL_OPENSSL_FUNCTION(BN_free)
CORVEL_OPENSSL_FUNCTION(BN_new)
CORVEL_OPENSSL_FUNCTION(BN_rand)
CORVEL_OPENSSL_FUNCTION(BN_to_ASN1_INTEGER)
CORVEL_OPENSSL_FUNCTION(CRYPTO_memcmp)
CORVEL_OPENSSL_FUNCTION(EC_GROUP_free)
CORVEL_OPENSSL_FUNCTION(EC_GROUP_new_by_curve_name)
CORVEL_OPENSSL_FUNCTION(EC_POINT_free)
CORVEL_OPENSSL_FUNCTION(EC_POINT_is_at_infinity)
CORVEL_OPENSSL_FUNCTION(EC_POINT_new)
CORVEL_OPENSSL_FUNCTION(EC_POINT_oct2point)
CORVEL_OPENSSL_FUNCTION(ERR_clear_error)
CORVEL_OPENSSL_FUNCTION(ERR_peek_last_error)
CORVEL_OPENSSL_FUNCTION(ERR_reason_error_string)
CORVEL_OPENSSL_FUNCTION(EVP_DigestFinal_ex)
CORVEL_OPENSSL_FUNCTION(EVP_DigestInit_ex)
CORVEL_OPENSSL_FUNCTION(EVP_DigestSign)
CORVEL_OPENSSL_FUNCTION(EVP_DigestSignInit)
CORVEL_OPENSSL_FUNCTION(EVP_DigestUpdate)
CORVEL_OPENSSL_FUNCTION(EVP_DigestVerify)
CORVEL_OPENSSL_FUNCTION(EVP_DigestVerifyInit)
CORVEL_OPENSSL_FUNCTION(EVP_MD_CTX_free)
CORVEL_OPENSSL_FUNCTION(EVP_MD_CTX_new)
CORVEL_OPENSSL_FUNCTION(EVP_PKEY_Q_keygen)
CORVEL_OPENSSL_FUNCTION(EVP_PKEY_free)
CORVEL_OPENSSL_FUNCTION(EVP_PKEY_get_raw_public_key)
CORVEL_OPENSSL_FUNCTION(EVP_PKEY_new_raw_private_key)
CORVEL_OPENSSL_FUNCTION(EVP_PKEY_new_raw_public_key)
CORVEL_OPENSSL_FUNCTION(EVP_blake2b512)
CORVEL_OPENSSL_FUNCTION(EVP_sha1)
CORVEL_OPENSSL_FUNCTION(EVP_sha256)
CORVEL_OPENSSL_FUNCTION(EVP_sha512)
CORVEL_OPENSSL_FUNCTION(GENERAL_NAMES_free)
CORVEL_OPENSSL_FUNCTION(GENERAL_NAMES_new)
CORVEL_OPENSSL_FUNCTION(GENERAL_NAME_free)
CORVEL_OPENSSL_FUNCTION(GENERAL_NAME_new)
CORVEL_OPENSSL_FUNCTION(GENERAL_NAME_set0_value)
CORVEL_OPENSSL_FUNCTION(HMAC)
CORVEL_OPENSSL_FUNCTION(OPENSSL_cleanse)
CORVEL_OPENSSL_FUNCTION(OPENSSL_init_ssl)
CORVEL_OPENSSL_FUNCTION(OPENSSL_sk_new_null)
CORVEL_OPENSSL_FUNCTION(OPENSSL_sk_num)
CORVEL_OPENSSL_FUNCTION(OPENSSL_sk_pop_free)
CORVEL_OPENSSL_FUNCTION(OPENSSL_sk_push)
CORVEL_OPENSSL_FUNCTION(OPENSSL_sk_value)
CORVEL_OPENSSL_FUNCTION(PEM_read_bio_PrivateKey)
CORVEL_OPENSSL_FUNCTION(PEM_read_bio_X509)
CORVEL_OPENSSL_FUNCTION(PEM_read_bio_X509_AUX)
CORVEL_OPENSSL_FUNCTION(PEM_write_bio_PKCS8PrivateKey)
CORVEL_OPENSSL_FUNCTION(PEM_write_bio_X509)
CORVEL_OPENSSL_FUNCTION(SSL_CTX_check_private_key)
CORVEL_OPENSSL_FUNCTION(SSL_CTX_ctrl)
CORVEL_OPENSSL_FUNCTION(SSL_CTX_set_cert_cb)
CORVEL_OPENSSL_FUNCTION(SSL_CTX_set_cert_verify_callback)
CORVEL_OPENSSL_FUNCTION(SSL_CTX_set_ciphersuites)
CORVEL_OPENSSL_FUNCTION(SSL_CTX_set_session_id_context)
CORVEL_OPENSSL_FUNCTION(SSL_CTX_set_verify)
CORVEL_OPENSSL_FUNCTION(SSL_CTX_use_PrivateKey)
CORVEL_OPENSSL_FUNCTION(SSL_CTX_use_certificate)
CORVEL_OPENSSL_FUNCTION(SSL_ctrl)
CORVEL_OPENSSL_FUNCTION(SSL_get_servername)
CORVEL_OPENSSL_FUNCTION(SSL_use_PrivateKey)
CORVEL_OPENSSL_FUNCTION(SSL_use_certificate)
CORVEL_OPENSSL_FUNCTION(X509_NAME_add_entry_by_txt)
CORVEL_OPENSSL_FUNCTION(X509_NAME_get0_der)
CORVEL_OPENSSL_FUNCTION(X509_STORE_CTX_get0_untrusted)
CORVEL_OPENSSL_FUNCTION(X509_STORE_CTX_set0_trusted_stack)
CORVEL_OPENSSL_FUNCTION(X509_STORE_CTX_set_flags)
CORVEL_OPENSSL_FUNCTION(X509_add1_ext_i2d)
CORVEL_OPENSSL_FUNCTION(X509_check_private_key)
CORVEL_OPENSSL_FUNCTION(X509_cmp_current_time)
CORVEL_OPENSSL_FUNCTION(X509_free)
CORVEL_OPENSSL_FUNCTION(X509_get0_notAfter)
CORVEL_OPENSSL_FUNCTION(X509_get0_pubkey)
CORVEL_OPENSSL_FUNCTION(X509_get_ext_d2i)
CORVEL_OPENSSL_FUNCTION(X509_get_issuer_name)
CORVEL_OPENSSL_FUNCTION(X509_get_serialNumber)
CORVEL_OPENSSL_FUNCTION(X509_get_subject_name)
CORVEL_OPENSSL_FUNCTION(X509_getm_notAfter)
CORVEL_OPENSSL_FUNCTION(X509_getm_notBefore)
CORVEL_OPENSSL_FUNCTION(X509_new)
CORVEL_OPENSSL_FUNCTION(X509_set_issuer_name)
CORVEL_OPENSSL_FUNCTION(X509_set_pubkey)
CORVEL_OPENSSL_FUNCTION(X509_set_version)
CORVEL_OPENSSL_FUNCTION(X509_sign)
CORVEL_OPENSSL_FUNCTION(X509_verify)
CORVEL_OPENSSL_FUNCTION(X509_verify_cert)
CORVEL_OPENSSL_FUNCTION(d2i_AutoPrivateKey)
CORVEL_OPENSSL_FUNCTION(d2i_X509)
CORVEL_OPENSSL_FUNCTION(i2d_X509)
// clang-format on

}  // namespace corvel

#undef CORVEL_OPENSSL_FUNCTION
