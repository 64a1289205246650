/*
 * Decodes one DER certificate with OpenSSL and copies the URI entries of its subject alternative
 * names into strings. A certificate without that extension gives an empty list, while a malformed
 * or repeated one is an error.
 */
#include "corvel-tls/uri_names.hpp"

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include "corvel-tls/x509.hpp"

namespace corvel::tls {

Result<std::vector<std::string>> uri_names(std::string_view der) {
  const unsigned char* start = crypto::bytes_of(der);
  const unsigned char* end = start;
  // The decoder moves `end` past what it consumed, which is why `start` is kept for the comparison
  // below.
  const Certificate certificate(d2i_X509(nullptr, &end, static_cast<long>(der.size())));
  if (!certificate) return fail("Parsing Error: {}", crypto::take_openssl_error());
  if (end != start + der.size()) return fail("trailing bytes after certificate");

  constexpr int ABSENT = -1;
  // On a null result OpenSSL reports here why: -1 for an absent extension, -2 for a repeated one,
  // and 0 or 1 for one that was found but did not decode.
  int criticality = 0;
  const crypto::Owned<GENERAL_NAMES, GENERAL_NAMES_free> names(static_cast<GENERAL_NAMES*>(
      X509_get_ext_d2i(certificate.get(), NID_subject_alt_name, &criticality, nullptr)));
  if (!names && criticality != ABSENT) {
    ERR_clear_error();
    return fail("the subject alternative names are malformed or given twice");
  }

  std::vector<std::string> uris;
  // The count of a null stack is -1, so an absent extension skips the loop.
  for (int i = 0; i < sk_GENERAL_NAME_num(names.get()); ++i) {
    const GENERAL_NAME* name = sk_GENERAL_NAME_value(names.get(), i);
    if (name->type != GEN_URI) continue;
    const ASN1_IA5STRING* uri = name->d.uniformResourceIdentifier;
    uris.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(uri)),
                      ASN1_STRING_length(uri));
  }
  return uris;
}

}  // namespace corvel::tls
