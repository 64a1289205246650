/*
 * Seals a metering summary: the content is written as canonical JSON, hashed with SHA-256 and
 * stored beside its digest. The field tables here decide those bytes, so a change to them changes
 * digests.
 */
#include "corveld-metering/summary.hpp"

#include <algorithm>

#include "corvel-crypto/digest.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"

namespace corvel::metering {

CORVEL_RECORD(MeteringSummaryContent, doc("Canonical content covered by `summary_sha256`."),
              FIELD(schema_version), FIELD(summarizer_version), FIELD(source),
              FIELD(claimed_cn_uuid), FIELD(coverage), FIELD(runs), FIELD(errors).omit_empty());

// The digest stands outside `content`, since it cannot cover itself.
CORVEL_RECORD(MeteringSummary,
              doc("One deterministic compact interpretation of a sealed local file."),
              FIELD(content), FIELD(summary_sha256));

MeteringSummary MeteringSummary::seal(MeteringSummaryContent content) {
  // The digest has to be taken before `content` is moved from.
  std::string digest = summary_digest(content);
  return {.content = std::move(content), .summary_sha256 = std::move(digest)};
}

std::string canonical_bytes(const MeteringSummaryContent& content) {
  return record::to_json(content);
}

std::string summary_digest(const MeteringSummaryContent& content) {
  return sha256_hex(canonical_bytes(content));
}

std::string sha256_hex(std::string_view bytes) {
  return crypto::sha256_hex(bytes);
}

void canonicalize_datasets(std::vector<MeteringDataset>& datasets) {
  // Must run before sealing, because `seal` does not sort and the order of datasets affects the
  // digest.
  std::ranges::stable_sort(datasets);
}

bool contains_category(const std::vector<MeteringErrorCategory>& categories,
                       MeteringErrorCategory category) {
  return std::ranges::find(categories, category) != categories.end();
}

}  // namespace corvel::metering
