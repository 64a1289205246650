// The typed causes of this library's failures: `error.find<channel::VerifyError>()`.
#pragma once

#include <cstdint>
#include <string>

#include "corvel-record/one_of.hpp"

namespace corvel::channel {

/// A manifest or an index that cannot be read.
struct ParseError {
  struct Json {
    std::string reason;
    CORVEL_DESCRIBED;
  };
  struct UnsupportedSchema {
    uint32_t found = 0;
    uint32_t supported = 0;
    CORVEL_DESCRIBED;
  };

  std::string message() const;
  CORVEL_ONE_OF(ParseError, Json, UnsupportedSchema);
};

/// A document that is not shown to come from the holder of a key.
struct VerifyError {
  struct InvalidPublicKey {
    std::string reason;
    CORVEL_DESCRIBED;
  };
  struct InvalidSignature {
    std::string reason;
    CORVEL_DESCRIBED;
  };
  struct BadSignature {
    std::string reason;
    CORVEL_DESCRIBED;
  };

  std::string message() const;
  CORVEL_ONE_OF(VerifyError, InvalidPublicKey, InvalidSignature, BadSignature);
};

/// An artifact that is not the one its manifest names.
struct IntegrityError {
  struct Mismatch {
    std::string expected;
    std::string actual;
    CORVEL_DESCRIBED;
  };
  struct MalformedExpected {
    std::string expected;
    CORVEL_DESCRIBED;
  };

  std::string message() const;
  CORVEL_ONE_OF(IntegrityError, Mismatch, MalformedExpected);
};

/// A data-format contract that is ill formed, or does not cover the data on disk.
struct DataFormatError {
  struct ZeroVersion {};
  struct ZeroMinRead {};
  struct InvalidRange {
    uint32_t min_read = 0;
    uint32_t version = 0;
    CORVEL_DESCRIBED;
  };
  struct Unsupported {
    uint32_t on_disk = 0;
    uint32_t min_read = 0;
    uint32_t version = 0;
    CORVEL_DESCRIBED;
  };

  std::string message() const;
  CORVEL_ONE_OF(DataFormatError, ZeroVersion, ZeroMinRead, InvalidRange, Unsupported);
};

}  // namespace corvel::channel
