// Ownership of OpenSSL's certificates, for the sources that call OpenSSL. Not for other headers to
// include.
#pragma once

#include <string_view>

#include <openssl/x509.h>

#include "corvel-crypto/openssl.hpp"

namespace corvel::tls {

inline void free_certificates(STACK_OF(X509) * stack) {
  sk_X509_pop_free(stack, [](X509* certificate) { X509_free(certificate); });
}

using Certificate = crypto::Owned<X509, X509_free>;
using CertificateStack = crypto::Owned<STACK_OF(X509), free_certificates>;

/// Null when `der` is no certificate.
inline Certificate decode_certificate(std::string_view der) {
  const unsigned char* bytes = crypto::bytes_of(der);
  return Certificate(d2i_X509(nullptr, &bytes, static_cast<long>(der.size())));
}

inline void push(STACK_OF(X509) * stack, Certificate certificate) {
  crypto::require(sk_X509_push(stack, certificate.release()) > 0);
}

}  // namespace corvel::tls
