/*
 * Takes in a token and overwrites the memory that held it.
 */
#include "dns-provider/secret_string.hpp"

#include "corvel-base/text.hpp"
#include "corvel-crypto/secrets.hpp"
#include "dns-provider/provider.hpp"

namespace corvel::dns {

Result<SecretString> SecretString::new_(std::string value) {
  if (trim(value).empty()) return invalid_configuration("DNS provider API key is empty");

  SecretString secret(value);
  // The constructor made its own copy, so this one must be overwritten too.
  crypto::wipe(value);
  return secret;
}

void SecretString::Wipe::operator()(std::string* value) const {
  // Must come before the delete, while the bytes still belong to the string.
  crypto::wipe(*value);
  delete value;
}

}  // namespace corvel::dns
