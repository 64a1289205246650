/*
 * Accepts each node's metering summaries once per file and answers the reads of compute metering
 * evidence. An ingest prepares its records first, then in a single change writes the receipt,
 * runs, errors and a late-evidence work item under one key of node and file. The receipt is what
 * marks a file as accepted: a repeated ingest is compared with it, the reads by file require it,
 * and the reads by window take the file's hour from it. Runs read by window, receipts of a period
 * and agent health are sorted by fixed fields before they are returned.
 */
#include <algorithm>
#include <chrono>
#include <memory>
#include <tuple>

#include "corveld-store/mem/families.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/metering/metering.hpp"
#include "corveld-store/mem/routines/billing_revision.hpp"
#include "corveld-store/mem/state/ledger.hpp"

namespace corvel::store::mem {
namespace {

/// Whether a stored receipt accepted the same interpretation of the file as `summary`.
bool same_summary(const MeteringFileReceipt& stored, const metering::MeteringSummary& summary) {
  // All four must agree. The same source bytes summarized under another schema or summarizer
  // version count as a different interpretation, which the ingest reports as a conflict.
  return stored.source.sha256 == summary.content.source.sha256 &&
         stored.summary_sha256 == summary.summary_sha256 &&
         stored.schema_version == summary.content.schema_version &&
         stored.summarizer_version == summary.content.summarizer_version;
}

/// Whether the hour of a file that began at `period_start` overlaps [from, to).
bool overlaps(Time period_start, Time from, Time to) {
  // Touching ends do not overlap. A file that began at 10:00 is outside a window starting at
  // 11:00, but inside one starting at 10:59.
  return period_start < to && period_start + std::chrono::hours(1) > from;
}

/// The runs of every file whose hour overlaps the window that `keep` takes.
template <class Keep>
std::vector<MeteringVmRun> runs_in_window(const LedgerArea& ledger, Time from, Time to,
                                          Keep&& keep) {
  std::vector<MeteringVmRun> runs;
  for (const auto& [key, file_runs] : ledger.metering_runs) {
    // Runs carry no period of their own here, so the receipt under the same key supplies it. Runs
    // without a receipt are left out.
    const MeteringFileReceipt* receipt = ledger.metering_receipt.find(key);
    if (!receipt || !overlaps(receipt->source.period_start, from, to)) continue;
    for (const MeteringVmRun& run : file_runs) {
      // The window selects whole files, not single runs: a window from 10:30 to 10:40 takes every
      // run of the 10:00 file that `keep` accepts, whenever it was observed.
      if (keep(run)) runs.push_back(run);
    }
  }
  return runs;
}

}  // namespace

// Callers get the store through its contract type. It refers to `frame`, which must outlive it.
std::unique_ptr<MeteringStore> make_metering_store(Frame& frame) {
  return std::make_unique<MemMetering>(frame);
}

Result<MeteringIngestOutcome> MemMetering::ingest_metering_summary(
    const Uuid& cn_uuid, metering::MeteringSummary summary, Time received_at,
    TenantSilos tenant_silos) {
  // Preparation comes before the change, so a summary that fails here leaves the store untouched.
  // The summary itself must stay intact, since same_summary reads it again below.
  PreparedMeteringIngest prepared =
      TRY(prepare_metering_ingest(cn_uuid, summary, received_at, tenant_silos));
  // Used only when the file is accepted; a repeat or a conflict leaves it unused.
  const Uuid token = frame_.random_uuid();
  return frame_.change(
      writes("ingest_metering_summary"), [&](Inner& inner) -> Result<MeteringIngestOutcome> {
        LedgerArea& ledger = *inner.ledger;
        const MeteringFileReceipt& receipt = prepared.receipt;
        // The node is part of the key, so equal file ids from two nodes do not collide.
        const NodeFile key{cn_uuid, receipt.source.file_id};
        // A known file never reaches the writes below, whichever way the comparison goes.
        if (const MeteringFileReceipt* stored = ledger.metering_receipt.find(key)) {
          if (!same_summary(*stored, summary)) {
            return MeteringIngestOutcome{MeteringIngestOutcome::Kind::Conflict, std::nullopt};
          }
          // The answer carries the stored receipt, so a repeat sees the time of the first
          // acceptance and not its own `received_at`.
          return MeteringIngestOutcome{MeteringIngestOutcome::Kind::AlreadyAccepted, *stored};
        }
        std::vector<MeteringVmRun> runs;
        // Only the run records are moved out of `prepared`; `receipt` refers into it and is still
        // needed below.
        for (auto& run : prepared.run_records) runs.push_back(std::move(run.record));
        std::vector<MeteringStoredError> errors;
        for (auto& error : prepared.error_records) errors.push_back(error.record);
        // The token belongs to the hour the file covers, not to the hour it was received in.
        // Repeats and conflicts have already returned, so they leave the hour's token as it was.
        replace_billing_hour_token(inner, receipt.source.period_start, token);
        TRY(ledger.metering_receipt.put(key, receipt));
        // Stored even when the list is empty, as are the errors, so an accepted file without runs
        // still has its entry.
        ledger.metering_runs.insert_or_assign(key, std::move(runs));
        ledger.metering_errors.insert_or_assign(key, std::move(errors));
        // Queued for every accepted file; whether the evidence is actually late is not decided
        // here.
        ledger.billing_late_evidence_work.insert_or_assign(
            key, BillingLateEvidenceWork{.summary_sha256 = receipt.summary_sha256,
                                         .cn_uuid = cn_uuid,
                                         .file_id = receipt.source.file_id,
                                         .period_start = receipt.source.period_start,
                                         .received_at = received_at});
        return MeteringIngestOutcome{MeteringIngestOutcome::Kind::Accepted, receipt};
      });
}

Result<std::optional<MeteringFileReceipt>> MemMetering::get_metering_receipt(const Uuid& cn_uuid,
                                                                             const Uuid& file_id) {
  return frame_.look(reads("get_metering_receipt"),
                     [&](const Inner& inner) -> Result<std::optional<MeteringFileReceipt>> {
                       // An unknown file gives an empty optional here, while the run and error
                       // lists of such a file fail.
                       return copy_if_stored(inner.ledger->metering_receipt,
                                             NodeFile{cn_uuid, file_id});
                     });
}

Result<std::vector<StoredMeteringAgentHealth>> MemMetering::list_metering_agent_health() {
  auto health =
      TRY(frame_.look(reads("list_metering_agent_health"),
                      [](const Inner& inner) -> Result<std::vector<StoredMeteringAgentHealth>> {
                        std::vector<StoredMeteringAgentHealth> all;
                        for (const auto& [id, report] : inner.ledger->metering_agent_health)
                          all.push_back(report);
                        return all;
                      }));
  // Ordered by node, so callers do not depend on the order in which the map is walked.
  std::ranges::stable_sort(health, {}, &StoredMeteringAgentHealth::cn_uuid);
  return health;
}

Result<std::vector<MeteringCnExpectation>> MemMetering::list_metering_expectations(Time from,
                                                                                   Time to) {
  return frame_.look(reads("list_metering_expectations"),
                     [&](const Inner& inner) -> Result<std::vector<MeteringCnExpectation>> {
                       std::vector<MeteringCnExpectation> found;
                       for (const auto& [key, expected] : inner.ledger->metering_expectations) {
                         // An expectation covers its start but not its end, and one without an end
                         // reaches past any window. For a window from 10:00 to 11:00, one that
                         // ended at 10:00 is skipped and one open since 08:00 is listed.
                         if (expected.expected_from < to &&
                             (!expected.expected_until || *expected.expected_until > from)) {
                           found.push_back(expected);
                         }
                       }
                       return found;
                     });
}

Result<std::vector<MeteringVmRun>> MemMetering::list_metering_runs_for_file(const Uuid& cn_uuid,
                                                                            const Uuid& file_id) {
  return frame_.look(reads("list_metering_runs_for_file"),
                     [&](const Inner& inner) -> Result<std::vector<MeteringVmRun>> {
                       const NodeFile key{cn_uuid, file_id};
                       // Requiring the receipt separates a file that was never accepted, which is
                       // an error, from an accepted file with no runs, which gives an empty list.
                       TRY(stored(inner.ledger->metering_receipt, key));
                       return copy_if_stored(inner.ledger->metering_runs, key)
                           .value_or(std::vector<MeteringVmRun>{});
                     });
}

Result<std::vector<MeteringStoredError>> MemMetering::list_metering_errors_for_file(
    const Uuid& cn_uuid, const Uuid& file_id) {
  return frame_.look(reads("list_metering_errors_for_file"),
                     [&](const Inner& inner) -> Result<std::vector<MeteringStoredError>> {
                       const NodeFile key{cn_uuid, file_id};
                       // As with the runs, an empty list means an accepted file without errors,
                       // not an unknown file.
                       TRY(stored(inner.ledger->metering_receipt, key));
                       return copy_if_stored(inner.ledger->metering_errors, key)
                           .value_or(std::vector<MeteringStoredError>{});
                     });
}

Result<std::vector<MeteringVmRun>> MemMetering::list_metering_runs_for_range(Time from, Time to) {
  return frame_.look(
      reads("list_metering_runs_for_range"),
      [&](const Inner& inner) -> Result<std::vector<MeteringVmRun>> {
        auto runs =
            runs_in_window(*inner.ledger, from, to, [](const MeteringVmRun&) { return true; });
        // Runs come from the map grouped by file, so they are put in order of first observation
        // across files. Instance, node and file break ties, and runs equal in all four keep their
        // order within the file.
        std::ranges::stable_sort(runs, {}, [](const MeteringVmRun& run) {
          return std::tie(run.observation.first_observed_at, run.observation.instance_id,
                          run.authenticated_cn_uuid, run.source_file_id);
        });
        return runs;
      });
}

Result<std::vector<MeteringVmRun>> MemMetering::list_metering_runs_for_instance(
    const Uuid& instance_id, Time from, Time to) {
  return frame_.look(
      reads("list_metering_runs_for_instance"),
      [&](const Inner& inner) -> Result<std::vector<MeteringVmRun>> {
        // The window applies to the file's hour here too; the filter only adds the instance.
        auto runs = runs_in_window(*inner.ledger, from, to, [&](const MeteringVmRun& run) {
          return run.observation.instance_id == instance_id;
        });
        // The instance is the same for all of these runs, so the run's ordinal within its file
        // takes its place as the last tie-break.
        std::ranges::stable_sort(runs, {}, [](const MeteringVmRun& run) {
          return std::tie(run.observation.first_observed_at, run.authenticated_cn_uuid,
                          run.source_file_id, run.observation.run_ordinal);
        });
        return runs;
      });
}

Result<std::vector<MeteringFileReceipt>> MemMetering::list_metering_receipts_for_period(
    Time period_start) {
  return frame_.look(reads("list_metering_receipts_for_period"),
                     [&](const Inner& inner) -> Result<std::vector<MeteringFileReceipt>> {
                       const auto& receipts = inner.ledger->metering_receipt;
                       std::vector<MeteringFileReceipt> found;
                       // The index is looked up by the exact start of the period, with no overlap
                       // test: asking for 10:30 does not find the files of 10:00.
                       for (const NodeFile& key : receipts.metering_receipts.ids(period_start)) {
                         if (const auto* receipt = receipts.find(key)) found.push_back(*receipt);
                       }
                       std::ranges::stable_sort(found, {}, [](const MeteringFileReceipt& r) {
                         return std::tie(r.authenticated_cn_uuid, r.source.file_id);
                       });
                       return found;
                     });
}

}  // namespace corvel::store::mem
