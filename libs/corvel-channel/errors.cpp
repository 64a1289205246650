/*
 * Describes the alternatives of four error types to the record library and words each of them as
 * one line of text. A `message` hands `match` one lambda per alternative, and the one for the
 * alternative held builds the text from its fields. Nothing is checked here: whoever makes an
 * error picks the alternative and fills in the numbers and reasons that the text repeats.
 */
#include "corvel-channel/errors.hpp"

#include "corvel-record/table.hpp"

namespace corvel::channel {

// The tables give the errors their equality and their debug form.

CORVEL_NEWTYPE(ParseError::Json, reason);
// The fields are named one by one, so a field added to the struct must be added here to take part
// in equality and the debug form.
CORVEL_RECORD(ParseError::UnsupportedSchema, FIELD(found), FIELD(supported));
CORVEL_UNION(ParseError, ALTERNATIVE(Json, "json"),
             ALTERNATIVE(UnsupportedSchema, "unsupported_schema"));

CORVEL_NEWTYPE(VerifyError::InvalidPublicKey, reason);
CORVEL_NEWTYPE(VerifyError::InvalidSignature, reason);
CORVEL_NEWTYPE(VerifyError::BadSignature, reason);
CORVEL_UNION(VerifyError, ALTERNATIVE(InvalidPublicKey, "invalid_public_key"),
             ALTERNATIVE(InvalidSignature, "invalid_signature"),
             ALTERNATIVE(BadSignature, "bad_signature"));

CORVEL_RECORD(IntegrityError::Mismatch, FIELD(expected), FIELD(actual));
CORVEL_NEWTYPE(IntegrityError::MalformedExpected, expected);
CORVEL_UNION(IntegrityError, ALTERNATIVE(Mismatch, "mismatch"),
             ALTERNATIVE(MalformedExpected, "malformed_expected"));

CORVEL_RECORD(DataFormatError::InvalidRange, FIELD(min_read), FIELD(version));
CORVEL_RECORD(DataFormatError::Unsupported, FIELD(on_disk), FIELD(min_read), FIELD(version));
// `ZeroVersion` and `ZeroMinRead` have no fields and so no table of their own; they appear only as
// alternatives.
CORVEL_UNION(DataFormatError, ALTERNATIVE(ZeroVersion, "zero_version"),
             ALTERNATIVE(ZeroMinRead, "zero_min_read"), ALTERNATIVE(InvalidRange, "invalid_range"),
             ALTERNATIVE(Unsupported, "unsupported"));

std::string ParseError::message() const {
  return match([](const Json& json) { return "malformed channel manifest: " + json.reason; },
               [](const UnsupportedSchema& schema) {
                 // With `found` 3 and `supported` 2 it reads "schema is 3, this client only
                 // understands up to 2".
                 return fmt::format(
                     "channel manifest schema is {}, this client only understands up to {}; "
                     "update your client and retry",
                     schema.found, schema.supported);
               });
}

std::string VerifyError::message() const {
  return match(
      [](const InvalidPublicKey& key) { return "invalid publisher public key: " + key.reason; },
      [](const InvalidSignature& text) { return "invalid minisign signature: " + text.reason; },
      [](const BadSignature& check) { return "signature verification failed: " + check.reason; });
}

std::string IntegrityError::message() const {
  return match(
      [](const Mismatch& digests) {
        // The expected digest comes first; swapping the arguments would still compile, as both are
        // strings.
        return fmt::format("sha256 mismatch: expected {}, got {}", digests.expected,
                           digests.actual);
      },
      [](const MalformedExpected& digest) {
        return "malformed sha256 in channel manifest: " + digest.expected;
      });
}

std::string DataFormatError::message() const {
  return match(
      [](const ZeroVersion&) -> std::string {
        // The return type is spelled out here and in the next lambda because a bare literal would
        // give a `const char*`, unlike the strings that the other alternatives return.
        return "data-format write version must be greater than zero";
      },
      [](const ZeroMinRead&) -> std::string {
        return "data-format minimum readable version must be greater than zero";
      },
      [](const InvalidRange& range) {
        // Only a minimum above the write version fits this wording, such as 6 against 5; equal
        // numbers describe a range of one version.
        return fmt::format("data-format minimum readable version {} exceeds write version {}",
                           range.min_read, range.version);
      },
      [](const Unsupported& data) {
        // Both ends belong to the range: format 7 against a minimum of 3 and a version of 5 is
        // shown as outside "3..=5".
        return fmt::format("on-disk data format {} is outside candidate range {}..={}",
                           data.on_disk, data.min_read, data.version);
      });
}

}  // namespace corvel::channel
