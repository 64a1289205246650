// The manifest of the sandbox runtime bundle, the read-only directory every sandbox zone mounts at
// /rt: its build stamp, its revision and the SHA-256 of each file it carries.
#pragma once

#include <map>
#include <string>
#include <variant>

#include "corvel-base/result.hpp"
#include "corvel-record/described.hpp"

namespace corvel::quarn::sandbox {

struct BundleManifestError {
  /// "stamp" or "rev".
  struct EmptyField {
    std::string field;
  };
  struct MissingDigest {
    std::string entry;
  };
  struct BadDigest {
    std::string entry;
  };
  std::variant<EmptyField, MissingDigest, BadDigest> kind;

  std::string message() const;
};

struct RuntimeBundleManifest {
  std::string stamp;
  std::string rev;
  /// The SHA-256 of each file, by its path in the bundle ("bin/spindra").
  std::map<std::string, std::string> digests;

  /// Whether sandboxes can run from the bundle: a stamp and a revision, digests for the VMM
  /// program, the kernel and the initial RAM disk, and every digest 64 lower-case hexadecimal
  /// digits. The first failure, as a `BundleManifestError`. The files themselves are not read.
  Result<> validate() const;

  CORVEL_DESCRIBED;
};

}  // namespace corvel::quarn::sandbox
