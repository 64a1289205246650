/*
 * Checks how nodes' metering summaries are accepted and read back, along with the expectation
 * intervals and agent health kept beside them. An accepted summary leaves a receipt under its node
 * and file id, stores its runs, and gives the hour a new revision token. The reads by file and by
 * time window depend on that receipt, so runs without one stay invisible. Tests go through the
 * public store calls where they can and seed or inspect the inner ledger for states those calls do
 * not produce or expose.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corveld-store/mem/billing/tests/billing_fixture.hpp"
#include "corveld-store/mem/state/ledger.hpp"

namespace corvel::store::mem {
namespace {

using namespace std::chrono_literals;
using Kind = MeteringIngestOutcome::Kind;

class MeteringIngest : public BillingTest {
 protected:
  // A conflict is an outcome with its own kind and not a store error, so unwrapping the result
  // here is fine for refused files too. Tests must look at the kind to learn what happened.
  MeteringIngestOutcome ingest(const Uuid& cn, const metering::MeteringSummary& summary,
                               Time received_at) {
    return metering().ingest_metering_summary(cn, summary, received_at, {}).value();
  }
  // Reads the revision token of an hour from the inner ledger, copying it out while the state is
  // open to the callback. An entry must exist, so call it after a file of that hour was accepted.
  std::string token(Time at) {
    std::string found;
    store.inspect([&](const Inner& inner) { found = inner.ledger->billing_revisions.at(at); });
    return found;
  }
};

// The instance id doubles as the VM id, so runs differ by instance, first observation and ordinal
// alone.
metering::VmObservationRun run_of(const Uuid& instance, Time first_observed, uint32_t ordinal = 0) {
  metering::VmObservationRun run;
  run.instance_id = instance;
  run.vm_uuid = instance;
  run.first_observed_at = first_observed;
  run.run_ordinal = ordinal;
  return run;
}

// A file is accepted once per node; a repeat of the same interpretation gets the first receipt,
// another interpretation a conflict, and neither changes anything.
TEST_F(MeteringIngest, AFileIsAcceptedOncePerNode) {
  const Uuid cn = id(1), file = id(2);
  const auto summary = summary_of(file, hour(3), "aa", {run_of(id(5), hour(3))});
  const MeteringIngestOutcome first = ingest(cn, summary, hour(4));
  ASSERT_EQ(first.kind, Kind::Accepted);
  EXPECT_EQ(first.receipt->received_at, hour(4));
  EXPECT_EQ(first.receipt->run_count, 1u);
  EXPECT_EQ(metering().get_metering_receipt(cn, file).value(), first.receipt);

  // The coverage changes while both digests and both versions stay the same. Such a summary still
  // counts as a repeat, because a file's interpretation is identified by digests and versions and
  // not by comparing the whole content.
  metering::MeteringSummaryContent covered = summary.content;
  covered.coverage.ignored_corrupt_scan_count = 7;
  struct Case {
    std::string name;
    metering::MeteringSummary summary;
    Kind want;
  };
  metering::MeteringSummary other_digest = summary;
  other_digest.summary_sha256 = "other";
  // Raising a version while keeping the digests must conflict: the same source read under other
  // rules is another interpretation.
  metering::MeteringSummaryContent schema = summary.content;
  schema.schema_version += 1;
  metering::MeteringSummaryContent summarizer = summary.content;
  summarizer.summarizer_version += 1;
  const std::vector<Case> cases{
      {"the same summary", summary, Kind::AlreadyAccepted},
      {"other coverage, same digests", {covered, summary.summary_sha256}, Kind::AlreadyAccepted},
      {"another summary digest", other_digest, Kind::Conflict},
      {"another source digest", summary_of(file, hour(3), "bb"), Kind::Conflict},
      {"another schema", {schema, summary.summary_sha256}, Kind::Conflict},
      {"another summarizer", {summarizer, summary.summary_sha256}, Kind::Conflict},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The repeat arrives at hour 5, yet the receipt must equal the first one, which says hour 4. A
    // repeat therefore does not refresh the time of receipt.
    EXPECT_UNCHANGED(store, {
      const MeteringIngestOutcome again = ingest(cn, c.summary, hour(5));
      EXPECT_EQ(again.kind, c.want);
      if (c.want == Kind::AlreadyAccepted) EXPECT_EQ(again.receipt, first.receipt);
    });
  }

  // Another node's file of the same id is another file.
  EXPECT_EQ(ingest(id(9), summary, hour(5)).kind, Kind::Accepted);
  // The other node's copy has the same file id and one run of its own, so a count of one shows
  // that the lookup uses the node as well as the file.
  EXPECT_EQ(metering().list_metering_runs_for_file(cn, file).value().size(), 1u);
  EXPECT_EQ(metering().list_metering_errors_for_file(cn, file).value().size(), 0u);
}

TEST_F(MeteringIngest, FilesOfOneHourShareItsIndexAndTheLaterTokenStands) {
  ASSERT_EQ(ingest(id(2), summary_of(id(20), hour(3)), hour(4)).kind, Kind::Accepted);
  const std::string first = token(hour(3));
  ASSERT_EQ(ingest(id(1), summary_of(id(21), hour(3)), hour(4)).kind, Kind::Accepted);
  // Accepting a second file replaces the hour's token even though it comes from another node and
  // the first file is untouched.
  EXPECT_NE(token(hour(3)), first);
  std::vector<std::pair<Uuid, Uuid>> keys;
  for (const auto& r : metering().list_metering_receipts_for_period(hour(3)).value()) {
    keys.emplace_back(r.authenticated_cn_uuid, r.source.file_id);
  }
  // Receipts come back in node order and not in order of arrival: node 2 was ingested first but is
  // listed second.
  EXPECT_EQ(keys, (std::vector<std::pair<Uuid, Uuid>>{{id(1), id(21)}, {id(2), id(20)}}));
  // The period is matched exactly and not as a range, so one nanosecond past the hour finds
  // nothing.
  EXPECT_TRUE(metering().list_metering_receipts_for_period(hour(3) + 1ns).value().empty());
}

// A file is in a window when its hour overlaps it; the window's ends are in and out.
TEST_F(MeteringIngest, WindowReadsSelectFilesByTheirHour) {
  const Uuid instance = id(5), cn = id(1);
  // Two runs of one instance first observed at the same instant, from two nodes; a run of
  // another instance at that instant too.
  ASSERT_TRUE(metering().ingest_metering_summary(
      id(2), summary_of(id(10), hour(10), "aa", {run_of(instance, hour(10), 1)}), hour(11), {}));
  ASSERT_TRUE(metering().ingest_metering_summary(
      cn, summary_of(id(11), hour(10), "aa", {run_of(id(6), hour(10)), run_of(instance, hour(10))}),
      hour(11), {}));
  // Runs left under a key with no receipt are never read.
  store.seed([&](Inner& inner) {
    // If a window read took runs without checking for a receipt, the overlapping windows below
    // would return four runs instead of three.
    inner.ledger->metering_runs[{id(3), id(12)}] = {
        MeteringVmRun{.observation = run_of(instance, hour(10))}};
  });

  struct Window {
    Time from, to;
    bool overlaps;
  };
  // The files cover 10:00 to 11:00, and a window matches when it starts before 11:00 and ends
  // after 10:00. The empty window at 10:30 and the reversed one from 10:30 to 10:15 both meet that
  // test and return the runs. The reversed window from 12:00 to 10:00 fails it on both sides.
  for (const Window& w : std::vector<Window>{{hour(10) + 59min + 59s, hour(12), true},
                                             {hour(9), hour(10) + 1ns, true},
                                             {hour(11), hour(12), false},
                                             {hour(9), hour(10), false},
                                             {hour(10) + 30min, hour(10) + 30min, true},
                                             {hour(10) + 30min, hour(10) + 15min, true},
                                             {hour(12), hour(10), false}}) {
    EXPECT_EQ(metering().list_metering_runs_for_range(w.from, w.to).value().size(),
              w.overlaps ? 3u : 0u);
  }
  // Runs are ordered by instance across files: both runs of instance 5 precede that of instance 6,
  // although node 1's file lists instance 6 first.
  const auto range = metering().list_metering_runs_for_range(hour(10), hour(11)).value();
  EXPECT_EQ(range[0].observation.instance_id, instance);
  EXPECT_EQ(range[2].observation.instance_id, id(6));
  const auto traced =
      metering().list_metering_runs_for_instance(instance, hour(10), hour(11)).value();
  ASSERT_EQ(traced.size(), 2u);
  // Both runs start at the same instant. Node 1's run has the lower node id and the lower ordinal,
  // 0 against 1, and comes first although it was ingested second.
  EXPECT_EQ(traced[0].authenticated_cn_uuid, cn);
  // A missing receipt is an error for the read by file, whereas the window reads simply pass over
  // such runs.
  EXPECT_EQ(store_text(metering().list_metering_runs_for_file(id(3), id(12))), "not found");
}

TEST_F(MeteringIngest, ExpectationsAndHealthReads) {
  const auto expect = [](const Uuid& cn, Time from, std::optional<Time> until) {
    return MeteringCnExpectation{.cn_uuid = cn, .expected_from = from, .expected_until = until};
  };
  store.seed([&](Inner& inner) {
    for (const auto& e : {expect(id(1), hour(10), std::nullopt), expect(id(2), hour(8), hour(9))}) {
      inner.ledger->metering_expectations[{e.cn_uuid, e.expected_from}] = e;
    }
    // Node 2 is put first on purpose, so that the listing at the end shows order by node id and
    // not by insertion. A failed ASSERT here leaves just this callback, not the test.
    for (const Uuid& cn : {id(2), id(1)}) {
      ASSERT_TRUE(inner.ledger->metering_agent_health.put(cn, {.cn_uuid = cn}));
    }
  });
  const auto listed = [&](Time from, Time to) {
    std::vector<Uuid> cns;
    for (const auto& e : metering().list_metering_expectations(from, to).value()) {
      cns.push_back(e.cn_uuid);
    }
    return cns;
  };
  // Node 1's interval has no end, so a window lying wholly after its start still matches.
  EXPECT_EQ(listed(hour(11), hour(12)), std::vector{id(1)});
  // Intervals are half-open like the windows. Node 2's ends at 9:00, exactly where this window
  // starts, and is left out; node 1's starts at 10:00, one second before the window ends, and is
  // in. Ending the window at 10:00 drops node 1 as well.
  EXPECT_EQ(listed(hour(9), hour(10) + 1s), std::vector{id(1)});
  EXPECT_EQ(listed(hour(9), hour(10)), std::vector<Uuid>{});
  EXPECT_EQ(listed(hour(8) + 59min + 59s, hour(10)), std::vector{id(2)});
  EXPECT_EQ(listed(hour(8), hour(11)), (std::vector{id(1), id(2)}));

  const auto health = metering().list_metering_agent_health().value();
  ASSERT_EQ(health.size(), 2u);
  EXPECT_EQ(health[0].cn_uuid, id(1));
}

}  // namespace
}  // namespace corvel::store::mem
