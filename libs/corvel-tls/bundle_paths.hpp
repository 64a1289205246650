// The layout of the directory that holds one server's certificate, key and trust anchors.
#pragma once

#include "corvel-base/file.hpp"

namespace corvel::tls {

struct BundlePaths {
  static Path default_dir() { return "/data/tls"; }

  Path dir = default_dir();

  Path chain() const { return dir / "chain.pem"; }
  Path key() const { return dir / "key.pem"; }
  Path meta() const { return dir / "bundle.json"; }
  Path anchors() const { return dir / "anchors.pem"; }

  /// Whether the chain and the key are both there, as regular files.
  bool is_present() const {
    std::error_code ignored;
    return is_regular_file(chain(), ignored) && is_regular_file(key(), ignored);
  }
};

}  // namespace corvel::tls
