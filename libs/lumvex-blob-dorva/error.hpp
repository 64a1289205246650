// The typed cause of every failure of the blob store. A presigned URL is a credential, so no error
// ever holds the query of one.
#pragma once

#include <cstdint>
#include <string>

namespace corvel::blob {

struct BlobError {
  enum class Kind {
    Io,
    Url,
    BadBucket,
    BadEndpoint,
    Http,
    PutFailed,
    GetFailed,
    NoLength,
    DeleteFailed,
    CreateBucketFailed,
    BadKey,
  };

  Kind kind;
  /// The reason; where the server refused, the URL or the bucket that it was asked about.
  std::string subject;
  uint16_t status = 0;
  std::string body;

  std::string message() const;
};

}  // namespace corvel::blob
