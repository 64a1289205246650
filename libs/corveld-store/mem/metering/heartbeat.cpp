// A node's heartbeat with its metering agent's report. It opens the interval in which the node is
// expected to deliver metering evidence once an approved node's agent is ready; the interval ends
// only when the node is disabled or removed.
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/metering/metering.hpp"
#include "corveld-store/mem/routines/billing_revision.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/ledger.hpp"

namespace corvel::store::mem {
namespace {

/// Whether the node has an interval that has not ended.
bool has_open_expectation(const LedgerArea& ledger, const Uuid& cn_uuid) {
  const auto& expectations = ledger.metering_expectations;
  for (auto at = expectations.lower_bound({cn_uuid, Time{}});
       at != expectations.end() && at->first.first == cn_uuid; ++at) {
    if (!at->second.expected_until) return true;
  }
  return false;
}

}  // namespace

Result<> MemMetering::update_cn_status_and_metering(
    const Uuid& cn_uuid, record::Value status, std::optional<metering::MeteringAgentHealth> health,
    Time now) {
  const Uuid token = frame_.random_uuid();
  return frame_.change(writes("update_cn_status_and_metering"), [&](Inner& inner) -> Result<> {
    Cns& cns = inner.compute->cns;
    TRY(stored(cns, cn_uuid));
    Cn& cn = cns.in_place().at(cn_uuid);  // neither field is an index's key
    cn.last_status = std::move(status);
    cn.last_seen = now;
    if (!health) return {};

    const bool opens = cn.state == CnState::Approved && health->ready &&
                       !has_open_expectation(*inner.ledger, cn_uuid);
    TRY(inner.ledger->metering_agent_health.put(
        cn_uuid, {.cn_uuid = cn_uuid, .received_at = now, .health = std::move(*health)}));
    if (opens) {
      replace_revision_stamp(inner, token);
      inner.ledger->metering_expectations[{cn_uuid, now}] = {
          .cn_uuid = cn_uuid,
          .expected_from = now,
          .opened_by = MeteringExpectationTransition::AgentReady};
    }
    return {};
  });
}

}  // namespace corvel::store::mem
