// Throw-away certificates for tests: a private authority, and what it issues.
#pragma once

#include <string>

#include "corvel-base/time.hpp"

namespace corvel::testing {

struct Identity {
  /// The certificate, then those of any intermediate authorities.
  std::string chain_pem;
  std::string key_pem;
};

class TestCa {
 public:
  /// A new self-signed root.
  explicit TestCa(const std::string& common_name = "Test CA");

  const std::string& pem() const { return pem_; }

  /// An authority below this one.
  TestCa subordinate(const std::string& common_name) const;

  /// A certificate for servers and clients. `names` are subject alternative names in OpenSSL's
  /// notation; a negative `lifetime` makes one that has expired.
  Identity issue(const std::string& names = "DNS:localhost,IP:127.0.0.1",
                 Duration lifetime = 24h) const;

 private:
  std::string pem_;
  std::string key_pem_;
  /// What a peer needs between an issued certificate and the root.
  std::string intermediates_pem_;
};

}  // namespace corvel::testing
