/*
 * Parses DER with OpenSSL and accepts it only if the certificate fills the whole input.
 */
#include "corvel-crypto/certificate.hpp"

#include <openssl/x509.h>

#include "corvel-crypto/openssl.hpp"

namespace corvel::crypto {

Result<> check_certificate_der(std::string_view der) {
  const unsigned char* next = bytes_of(der);
  Owned<X509, X509_free> certificate(d2i_X509(nullptr, &next, static_cast<long>(der.size())));
  if (!certificate) return fail("{}", take_openssl_error());
  // Parsing moved `next` just past the certificate, so any distance left is surplus input.
  if (next != bytes_of(der) + der.size())
    return fail("{} bytes follow the certificate", bytes_of(der) + der.size() - next);
  return {};
}

}  // namespace corvel::crypto
