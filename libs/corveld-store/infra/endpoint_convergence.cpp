/*
 * Decides whether an endpoint push may go ahead, builds the record it leaves and judges later
 * rewrites of that record, all without touching storage. For a push, `endpoint_desired` produces
 * the text that `decide_push` compares, and `pushed_record` builds the new record once the push is
 * allowed. Progress afterwards goes through `check_rewrite`. Both decisions compare the stored
 * record with the one the caller read earlier, so the stored one must be loaded under the same
 * lock as the write.
 */
#include "corveld-store/infra/endpoint_convergence.hpp"

#include <string_view>

#include "corvel-crypto/digest.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {

CORVEL_RECORD(InfraZoneEndpointConvergence, FIELD(infra_zone_id), FIELD(desired), FIELD(job_id),
              FIELD(epoch), FIELD(pushed_at), FIELD(tracked_time_a), FIELD(tracked_time_b),
              FIELD(push_value), FIELD(plaintext_api_retreat), FIELD(console_retreat),
              FIELD(converged));

namespace {

// Shared by `decide_push` and `check_rewrite`, so a lost race reads the same in both.
std::string changed_since_read(const Uuid& zone) {
  return fmt::format("zone {}'s endpoint record changed since it was read", zone.to_string());
}

// These fields tie a record to its push. If a rewrite could alter one, progress made by one push
// would be credited to another.
bool same_tracked_push(const InfraZoneEndpointConvergence& a,
                       const InfraZoneEndpointConvergence& b) {
  return a.infra_zone_id == b.infra_zone_id && a.desired == b.desired && a.job_id == b.job_id &&
         a.epoch == b.epoch && a.tracked_time_a == b.tracked_time_a &&
         a.tracked_time_b == b.tracked_time_b;
}

/// A marker may be set, never cleared or moved.
bool marker_kept(const std::optional<Time>& before, const std::optional<Time>& after) {
  // Comparing the optionals covers clearing as well as moving: unset to 5 and 5 to 5 pass, while 5
  // to 6 and 5 to unset fail.
  return !before || before == after;
}

// Called when the stored record already has the push's epoch. A true repeat gets the stored record
// back, including progress made since; the same epoch with other metadata is refused, because both
// pushes would share one job id.
PushDecision repeat_test(const InfraZoneEndpointConvergence& stored, const EndpointPush& push,
                         std::string_view desired) {
  if (stored.job_id == endpoint_job_id(push.epoch, push.infra_zone_id) &&
      stored.desired == desired) {
    return stored;
  }
  return PushRefused{fmt::format("epoch {} of zone {} was already used by another push",
                                 push.epoch.to_string(), push.infra_zone_id.to_string())};
}

}  // namespace

Uuid endpoint_job_id(const Uuid& epoch, const Uuid& zone) {
  // Hashes the zone's raw bytes, not its printed form. The result depends only on epoch and zone,
  // so a retry finds the same job id; another encoding would make `repeat_test` reject pushes
  // already stored.
  return crypto::uuid_v5(
      epoch, std::string_view(reinterpret_cast<const char*>(zone.bytes.data()), zone.bytes.size()));
}

Result<std::string> endpoint_desired(const std::map<std::string, std::string>& metadata) {
  // `std::map` iterates in key order, so equal metadata gives equal text whatever the order of
  // insertion. `repeat_test` relies on this when it compares the texts.
  return record::to_json(metadata);
}

PushDecision decide_push(const std::optional<InfraZoneEndpointConvergence>& stored,
                         const std::optional<InfraZoneEndpointConvergence>& read,
                         const EndpointPush& push, std::string_view desired) {
  const auto& zone = push.infra_zone_id;
  // Nil must be refused first: pushes that all carried it would share an epoch and be taken for
  // repeats of one another.
  if (push.epoch.is_nil()) {
    return PushRefused{fmt::format("a push to zone {} needs a fresh epoch", zone.to_string())};
  }
  if (read && read->infra_zone_id != zone) {
    return PushRefused{fmt::format("the record a push to zone {} was decided from is zone {}'s",
                                   zone.to_string(), read->infra_zone_id.to_string())};
  }
  if (!stored) {
    // The caller read a record that is no longer there, so its decision rests on outdated state.
    if (read) return PushRefused{changed_since_read(zone)};
    return std::monostate{};
  }
  // Must come before the comparison with `read`. A caller that retries after losing the reply may
  // still hold the record from before its first attempt, and would otherwise be refused for a
  // change it made itself.
  if (stored->epoch == push.epoch) return repeat_test(*stored, push, desired);
  if (read && *stored == *read) return std::monostate{};
  return PushRefused{changed_since_read(zone)};
}

InfraZoneEndpointConvergence pushed_record(
    const std::optional<InfraZoneEndpointConvergence>& previous, const EndpointPush& push,
    std::string desired) {
  // The job id comes from the same function that `repeat_test` uses, which is how a retry
  // recognizes this record.
  return {.infra_zone_id = push.infra_zone_id,
          .desired = std::move(desired),
          .job_id = endpoint_job_id(push.epoch, push.infra_zone_id),
          .epoch = push.epoch,
          .pushed_at = push.pushed_at,
          .tracked_time_a = push.tracked_time_a,
          .tracked_time_b = push.tracked_time_b,
          .push_value = push.push_value,
          .plaintext_api_retreat = previous ? previous->plaintext_api_retreat : std::nullopt,
          .console_retreat = previous ? previous->console_retreat : std::nullopt,
          .converged = false};
}

Result<bool> check_rewrite(const std::optional<InfraZoneEndpointConvergence>& stored,
                           const InfraZoneEndpointConvergence& expected,
                           const InfraZoneEndpointConvergence& next) {
  const auto zone = expected.infra_zone_id.to_string();
  if (!stored) return conflict("{}", changed_since_read(expected.infra_zone_id));
  // Tested before `expected`, so that repeating a rewrite already stored returns false instead of
  // a conflict. Past the next check `stored` equals `expected`, and the remaining rules can
  // compare `expected` with `next`.
  if (*stored == next) return false;
  if (*stored != expected) return conflict("{}", changed_since_read(expected.infra_zone_id));
  if (!same_tracked_push(expected, next)) {
    return conflict("a rewrite of zone {}'s endpoint record cannot change the push it tracks",
                    zone);
  }
  if (!marker_kept(expected.plaintext_api_retreat, next.plaintext_api_retreat)) {
    return conflict("zone {}'s {} retreat marker cannot be cleared or moved", zone,
                    "plaintext API");
  }
  if (!marker_kept(expected.console_retreat, next.console_retreat)) {
    return conflict("zone {}'s {} retreat marker cannot be cleared or moved", zone, "console");
  }
  // Only a new push, through `pushed_record`, starts again as unconverged.
  if (expected.converged && !next.converged) {
    return conflict("zone {}'s endpoint record cannot go back from converged", zone);
  }
  return true;
}

// `job` is the replacing job, not the one that ended.
std::string superseded_reason(const Uuid& job) {
  return fmt::format("superseded by job {} before an agent claimed it", job.to_string());
}

}  // namespace corvel::store
