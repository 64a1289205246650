/*
 * Turns a blob failure into text chosen by its kind. Refused requests also show the status and the
 * body; the other kinds print the subject alone. The subject appears as it was stored, so a URL
 * must have lost its query before it is put there.
 */
#include "lumvex-blob-dorva/error.hpp"

#include <utility>

#include <fmt/core.h>

namespace corvel::blob {

std::string BlobError::message() const {
  switch (kind) {
    case Kind::Io:
      return fmt::format("io: {}", subject);
    case Kind::Url:
      return fmt::format("invalid endpoint url: {}", subject);
    case Kind::BadBucket:
      return fmt::format("invalid bucket name: {}", subject);
    case Kind::BadEndpoint:
      return fmt::format("invalid endpoint: {}", subject);
    case Kind::Http:
      return fmt::format("http: {}", subject);
    case Kind::PutFailed:
      return fmt::format("S3 PUT {} returned {}: {}", subject, status, body);
    case Kind::GetFailed:
      return fmt::format("S3 GET {} returned {}: {}", subject, status, body);
    case Kind::NoLength:
      return fmt::format("S3 GET {} gave no content length", subject);
    case Kind::DeleteFailed:
      return fmt::format("S3 DELETE {} returned {}: {}", subject, status, body);
    case Kind::CreateBucketFailed:
      return fmt::format("S3 create bucket {} returned {}: {}", subject, status, body);
    case Kind::BadKey:
      return fmt::format("invalid object key: {}", subject);
  }
  // The switch has no default, so a new kind needs its own case: reaching this line is undefined
  // behavior.
  std::unreachable();
}

}  // namespace corvel::blob
