/*
 * Gives the realization types their JSON form and rolls one resource's rows up into a view. The
 * write side goes through check_realization_report, which compares a new report with the stored
 * row. The read side goes through RealizedNetworkState::from_rows, which sorts the rows by the
 * realizer's kind tag and id and takes the highest applied generation from them. None of these
 * functions touches storage: the caller brings the rows and keeps the result.
 */
#include "corveld-store/base/realization.hpp"

#include <algorithm>

#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {

CORVEL_ENUM(RealizationStatus,
            doc("The outcome that a realizer reports at a given generation: `accepted` when it "
                "has handed the blueprint to its dataplane, `applied` when the dataplane confirmed "
                "the generation active (the only status that counts towards a view's applied "
                "generation), `failed` when it cannot converge to it. The set is small and may "
                "grow."),
            MEMBER(Accepted, "accepted")
                .doc("The realizer received the work and handed the blueprint to its dataplane."),
            MEMBER(Applied, "applied"),
            MEMBER(Failed, "failed")
                .doc("The realizer failed to converge to this generation. The associated message "
                     "should describe the phase (image fetch, blueprint apply, port start, ...)."));

CORVEL_RECORD(RealizerId::Cn, FIELD(id));
CORVEL_RECORD(RealizerId::EdgeCluster, FIELD(id));
CORVEL_UNION(RealizerId,
             doc("Which realizer reports: a compute node's agent, `{\"kind\": \"cn\", \"id\": "
                 "\"<server uuid>\"}`, or an edge cluster, `{\"kind\": \"edge_cluster\", \"id\": "
                 "\"<edge cluster id>\"}`."),
             internal("kind"),
             ALTERNATIVE(Cn, "cn").doc("A compute node, identified by its server UUID."),
             ALTERNATIVE(EdgeCluster, "edge_cluster")
                 .doc("An edge cluster, identified by its edge cluster id."));

CORVEL_RECORD(
    Realization,
    doc("One row per (network resource, realizer), written by the record operation and "
        "read back by the list operation."),
    FIELD(realizer).doc("Which CN or edge cluster reported this row."),
    FIELD(generation)
        .doc("The generation the realizer reports. It never decreases for one resource "
             "and realizer: a report of a lower generation is refused as a conflict."),
    FIELD(status).doc("Realizer-side outcome at this generation."),
    FIELD(last_reported_at).doc("Wall-clock time the row was last upserted by the realizer."),
    FIELD(message));

CORVEL_RECORD(RealizedNetworkState,
              doc("The realization view of one network resource, computed at read time from its "
                  "desired generation and the rows of the `network_realization/...` keyspace; it "
                  "is never stored."),
              FIELD(desired_generation),
              FIELD(applied_generation)
                  .defaulted()
                  .doc("The highest generation any realizer reported as applied; none while "
                       "nothing has applied yet. A coarse signal only: convergence everywhere "
                       "takes comparing `realizations` with the realizers expected."),
              FIELD(realizations)
                  .doc("The per-realizer rows, sorted by realizer kind tag and realizer id for "
                       "deterministic output."));

// Must return the same texts as the "kind" tags in the CORVEL_UNION table above. Whatever is not a
// Cn counts as an edge cluster, so a third kind needs its own case here. The text also orders the
// rows in from_rows: "cn" sorts before "edge_cluster".
std::string_view RealizerId::kind_tag() const {
  return is<Cn>() ? "cn" : "edge_cluster";
}

const Uuid& RealizerId::id() const {
  // The spelled-out return type keeps this a reference into the realizer; a deduced one would be a
  // copy, and id() would return a dangling reference.
  return match([](const auto& realizer) -> const Uuid& { return realizer.id; });
}

// Folds the rows into `running`, so a caller can carry the result of one batch into the next. With
// no applied row, `running` comes back as it was, none included. From none, the rows Applied 3,
// Failed 5, Applied 4 give 4: the failed 5 is passed over.
std::optional<uint64_t> applied_generation(std::optional<uint64_t> running,
                                           const std::vector<Realization>& rows) {
  for (const auto& row : rows) {
    if (row.status == RealizationStatus::Applied)
      running = std::max(running.value_or(row.generation), row.generation);
  }
  return running;
}

RealizedNetworkState RealizedNetworkState::from_rows(uint64_t desired_generation,
                                                     std::vector<Realization> rows) {
  // Compares the kind tag first and the id's bytes second; rows of one realizer keep the order in
  // which they came.
  std::ranges::stable_sort(rows, [](const Realization& a, const Realization& b) {
    const auto key = [](const Realization& row) {
      return std::pair(row.realizer.kind_tag(), row.realizer.id().bytes);
    };
    return key(a) < key(b);
  });
  // Has to run before the rows are moved into the result. The `store::` is needed because inside
  // this member function the plain name finds the field applied_generation.
  auto applied = store::applied_generation(std::nullopt, rows);
  return {desired_generation, applied, std::move(rows)};
}

Result<> check_realization_report(const Realization* stored, std::string_view resource_kind,
                                  const Uuid& resource_id, uint64_t generation) {
  // Only a lower generation is refused: over a stored 7, a report of 6 is a conflict, while 7 and
  // 8 pass. Equal must pass so that a realizer can go from accepted to applied at one generation.
  // The status is not compared.
  if (stored && stored->generation > generation) {
    return conflict("backward generation report for {} {}: existing={}, attempted={}",
                    resource_kind, resource_id.to_string(), stored->generation, generation);
  }
  return {};
}

}  // namespace corvel::store
