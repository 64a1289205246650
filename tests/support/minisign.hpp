// A throw-away minisign key pair, made and used by the minisign program itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/file.hpp"

namespace corvel::testing {

class Signer {
 public:
  /// A new key pair without a password. Throws when the program fails, as every member does.
  Signer();

  /// The public-key file: a comment line, then the key.
  std::string public_key() const;

  /// The detached signature file over `data`; `mode` "-S" or the legacy "-l".
  std::string sign(std::string_view data, const char* mode = "-S",
                   std::string_view trusted_comment = "release 7") const;

 private:
  std::string file(const char* name) const;

  TempDir directory_;
};

}  // namespace corvel::testing
