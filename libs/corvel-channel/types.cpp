/*
 * Describes the channel documents field by field for the JSON reader and writer, and parses the
 * three top-level ones. All three parsers go through `parse_document`, which decodes the bytes and
 * then applies one limit on the schema version. The order of the fields is also their order in the
 * array form, so moving one changes which arrays can be read. Data-format contracts are not judged
 * during parsing; `validate` is a separate call.
 */
#include "corvel-channel/types.hpp"

#include <algorithm>

#include "corvel-channel/errors.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"

namespace corvel::channel {

CORVEL_RECORD(FleetApiCompat, FIELD(serves).omit_empty(), FIELD(speaks).omit_empty());

CORVEL_RECORD(DataFormatContract, FIELD(version), FIELD(min_read));

CORVEL_RECORD(ImageEntry, short_arrays, FIELD(stamp), FIELD(uuid), FIELD(manifest_url),
              FIELD(content_url), FIELD(sha256), FIELD(size_bytes), FIELD(pi_min),
              FIELD(data_format_version), FIELD(data_format_min_read),
              FIELD(role_data_formats).defaulted(), FIELD(fleet_api).omit_empty());

CORVEL_RECORD(AgentEntry, short_arrays, FIELD(stamp), FIELD(url), FIELD(sha256), FIELD(size_bytes),
              FIELD(pi_min), FIELD(fleet_api).omit_empty());

CORVEL_RECORD(ServiceEntry, short_arrays, FIELD(stamp), FIELD(url), FIELD(sha256),
              FIELD(size_bytes), FIELD(zone), FIELD(bin_path), FIELD(smf), FIELD(pi_min));

CORVEL_RECORD(CliEntry, FIELD(stamp), FIELD(url), FIELD(sha256), FIELD(size_bytes));

// `revision` has no `omit_empty`, so an absent one is written as `null`. A defaulted map may be
// missing, but that does not extend to an explicit `null`, which is refused for `corveladm`.
CORVEL_RECORD(ChannelManifest, short_arrays, FIELD(channel), FIELD(schema), FIELD(updated_at),
              FIELD(publisher), FIELD(revision), FIELD(images).defaulted(),
              FIELD(agents).defaulted(), FIELD(services).defaulted(), FIELD(corveladm).defaulted());

// `short_arrays` lets `["r1", time, "me"]` stand for a reference without its `manifest_sha256`.
CORVEL_RECORD(RevisionRef, short_arrays, FIELD(revision), FIELD(published_at), FIELD(publisher),
              FIELD(manifest_sha256));

CORVEL_RECORD(RevisionIndex, FIELD(channel), FIELD(schema), FIELD(updated_at),
              FIELD(revisions).defaulted());

CORVEL_RECORD(CliManifest, FIELD(channel), FIELD(schema), FIELD(updated_at), FIELD(publisher),
              FIELD(stamp), FIELD(corvelctl).defaulted());

namespace {

// `Document` needs a `schema` member. The whole document is decoded before that is looked at, so a
// newer one that also lacks a required field is reported as a JSON error, not as an unsupported
// schema.
template <class Document>
Result<Document> parse_document(std::string_view bytes) {
  auto document = record::from_json<Document>(bytes);
  if (!document) {
    // The decoder's error is wrapped so that callers can look for a `ParseError` at either stage.
    const ParseError cause = ParseError::Json{document.error().message()};
    return document.error().wrapped_in(cause);
  }
  if (document->schema > CURRENT_SCHEMA) {
    return Error::of<ParseError>(ParseError::UnsupportedSchema{document->schema, CURRENT_SCHEMA});
  }
  return document;
}

}  // namespace

bool FleetApiCompat::serves_any(const std::vector<std::string>& versions) const {
  // Compares exact strings, and an empty list on either side gives false.
  return std::ranges::find_first_of(serves, versions) != serves.end();
}

Result<> DataFormatContract::validate() const {
  // The zero checks come first, so {0, 0} reports the write version and {1, 0} the readable one.
  // Past them, {3, 5} is an inverted range, while {3, 3} passes: a component that reads only its
  // own format.
  if (version == 0) return Error::of<DataFormatError>(DataFormatError::ZeroVersion{});
  if (min_read == 0) return Error::of<DataFormatError>(DataFormatError::ZeroMinRead{});
  if (min_read > version) {
    return Error::of<DataFormatError>(DataFormatError::InvalidRange{min_read, version});
  }
  return {};
}

Result<ChannelManifest> parse_channel(std::string_view bytes) {
  return parse_document<ChannelManifest>(bytes);
}

Result<RevisionIndex> parse_revision_index(std::string_view bytes) {
  return parse_document<RevisionIndex>(bytes);
}

Result<CliManifest> parse_cli_manifest(std::string_view bytes) {
  return parse_document<CliManifest>(bytes);
}

}  // namespace corvel::channel
