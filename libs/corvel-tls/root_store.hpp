// A set of trust anchors, found by subject.
//
// Having OpenSSL decode a system's hundred and more roots takes longer than all the rest of a
// typical command. So the store keeps each certificate as its bytes, reads only as far as the
// subject, and leaves decoding to the one handshake that needs that root.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace corvel::tls {

struct AddCounts {
  uint32_t accepted = 0;
  uint32_t refused = 0;

  AddCounts& operator+=(AddCounts other) {
    accepted += other.accepted;
    refused += other.refused;
    return *this;
  }
};

class RootStore {
 public:
  /// False when `der` does not have the shape of an X.509 certificate.
  bool add(std::string der);

  /// Adds every certificate of a PEM text. Other and malformed sections are passed over.
  AddCounts add_pem(std::string_view pem);

  size_t size() const { return by_subject_.size(); }
  bool empty() const { return by_subject_.empty(); }

  /// The certificates whose subject is, byte for byte, this DER-encoded name.
  std::vector<std::string_view> with_subject(std::string_view name) const;

 private:
  std::multimap<std::string, std::string, std::less<>> by_subject_;
};

}  // namespace corvel::tls
