// What the billing and metering tests share: hours, a sealed summary of one file, a finalized
// tenant-hour with its events, and a resolution with its plan.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "corveld-metering/summary.hpp"
#include "corveld-store/contract/billing_store.hpp"
#include "corveld-store/contract/metering_store.hpp"
#include "corveld-store/mem/state/control.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {

/// The start of hour `h` of 2026-01-01 (UTC).
inline Time hour(int h) {
  // Numbers past 23 run on into later days: `hour(9)` is 09:00 on the first, `hour(300)` is 12:00
  // on the 13th. The count is widened to 64 bits before it is multiplied.
  return Time::from_unix(1'767'225'600 + int64_t{h} * 3600);
}

// The number is written in hexadecimal, so `id(30)` ends in 1e. It must not be negative, or the
// text would not parse as a UUID.
inline Uuid id(int n) {
  return Uuid::parse(fmt::format("00000000-0000-4000-8000-{:012x}", n)).value();
}

inline metering::MeteringSummary summary_of(const Uuid& file, Time period,
                                            std::string sha256 = "aa",
                                            std::vector<metering::VmObservationRun> runs = {}) {
  metering::MeteringSummaryContent content;
  content.source.file_id = file;
  content.source.period_start = period;
  content.source.sha256 = std::move(sha256);
  content.runs = std::move(runs);
  // Sealing takes the content over, so each field has to be set before this point.
  return metering::MeteringSummary::seal(std::move(content));
}

// State, attempts and errors keep their defaults, which makes a fresh event pending and ready to
// claim; tests set other states themselves.
inline BillingUsageEvent event_of(const Uuid& silo, const Uuid& tenant, Time period,
                                  std::string event_id) {
  return {.silo_id = silo,
          .tenant_id = tenant,
          .period_start = period,
          .dimension = BillingMeteringDimension::VcpuHours,
          .payload = {.event_id = std::move(event_id), .customer_id = "cus", .code = "vcpu"},
          .payload_sha256 = "p"};
}

// The period lasts one hour and is finalized an hour after its end: for `hour(3)` it ends at
// `hour(4)` and is finalized at `hour(5)`.
inline FinalizedBillingUsage usage_of(const Uuid& silo, const Uuid& tenant, Time period,
                                      std::string vcpu_hours = "1.000000000000") {
  return {.silo_id = silo,
          .tenant_id = tenant,
          .period_start = period,
          .period_end = period + std::chrono::hours(1),
          .evidence_digest = "e",
          .vcpu_hours = std::move(vcpu_hours),
          .ram_gib_hours = "0",
          .disk_gib_hours = "0",
          .finalized_at = period + std::chrono::hours(2)};
}

// Starts in Resolving, as a resolution is before its completion.
inline BillingHoldResolution resolution_of(const Uuid& resolution, const Uuid& silo, Time period) {
  return {.id = resolution,
          .silo_id = silo,
          .period_start = period,
          .state = BillingHoldResolutionState::Resolving,
          .evidence_digest = "first"};
}

/// A usage that names the pinned resolution.
inline FinalizedBillingUsage decided(FinalizedBillingUsage usage, const Uuid& resolution) {
  // Works on its own copy, so the caller's usage stays undecided and can be compared with this
  // one.
  usage.decision = BillingFinalizationDecision{.resolution_id = resolution};
  return usage;
}

// Gives the billing tests short access to the stores, and counts audit entries straight from the
// store's state.
class BillingTest : public StoreTest {
 protected:
  BillingStore& billing() { return store.billing(); }
  MeteringStore& metering() { return store.metering(); }
  std::string revision(Time at) { return billing().billing_input_revision(at).value(); }
  size_t audit_entries() {
    size_t count = 0;
    store.inspect([&](const Inner& inner) { count = inner.control->audit_outbox.size(); });
    return count;
  }
};

}  // namespace corvel::store::mem
