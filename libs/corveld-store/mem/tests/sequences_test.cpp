// Random sequences of the operations of the jobs, metadata, audit, migration, placement, boot
// policy and storage cluster families, over a small pool of ids so that they meet: after every step
// each table's indexes equal those rebuilt from its records, and the checked mode fails any refusal
// that changed the state.
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "corveld-store/contract/audit_store.hpp"
#include "corveld-store/contract/boot_record_store.hpp"
#include "corveld-store/contract/job_store.hpp"
#include "corveld-store/contract/meta_store.hpp"
#include "corveld-store/contract/migration_store.hpp"
#include "corveld-store/contract/object_storage_store.hpp"
#include "corveld-store/contract/placement_store.hpp"
#include "corveld-store/mem/file_audit.hpp"
#include "corveld-store/mem/state/infra.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

// Sets the version and variant bits of a random UUID and tells ids apart by the last byte alone.
// Callers give each kind its own range: zones take 0 to 3, jobs 10 to 15, shared objects 20 to 22,
// migrating instances 40 to 42 and nodes 60 and 61. A new kind needs a free range.
Uuid pooled(uint8_t n) {
  Uuid id;
  id.bytes[6] = 0x40;
  id.bytes[8] = 0x80;
  id.bytes[15] = n;
  return id;
}

class Sequences : public StoreTest {
 protected:
  // The distribution's upper bound is inclusive, hence the − 1: any(6) gives 0 to 5. `below` must
  // be at least 1, since 0 would ask for the empty range 0 to −1. The draw is made as an int
  // because the standard distribution is not defined for 8-bit types.
  uint8_t any(uint8_t below) {
    return static_cast<uint8_t>(std::uniform_int_distribution<int>(0, below - 1)(rng));
  }

  // Writes the zones straight into the state, because no operation in `step` creates one.
  void seed_zones() {
    store.seed([](Inner& inner) {
      auto& zones = inner.infra->infra_zones;
      // Two zones share an alias, one of them already destroyed.
      const InfraZoneState states[] = {InfraZoneState::Destroyed, InfraZoneState::Active,
                                       InfraZoneState::Provisioning, InfraZoneState::Unknown};
      const char* aliases[] = {"dns0", "dns0", "fdb0", "ca0"};
      for (uint8_t n = 0; n < 4; ++n) {
        ASSERT_TRUE(
            zones.put(pooled(n), {.id = pooled(n), .alias = aliases[n], .state = states[n]}));
      }
    });
  }

  // Makes one random call, or none when a migration write finds nothing to rewrite. Most results
  // are dropped because refusals are an expected part of a sequence; what counts is the state that
  // the caller checks afterwards.
  void step() {
    const Uuid job = pooled(10 + any(6));
    const Uuid object = pooled(20 + any(3));
    // One owner and two keys give just two scopes, so claims, completions and releases soon meet
    // the same entry.
    const IdempotencyScope scope{pooled(30), IdempotentOperation::SandboxCreate,
                                 any(2) ? "a" : "b"};
    // Moves the clock by 0 to 19 minutes, so some neighbouring steps share the same time.
    clock.sleep(std::chrono::minutes(any(20)));
    const Time now = clock.now();
    // Draws 0 to 17: the labels cover 0 to 16, and 17 falls to the default. Migration writes hold
    // two labels and so come up twice as often as the others. A new case needs a higher bound
    // here, or it takes the default's place.
    switch (any(18)) {
      case 0: {
        JobKind kind = JobKind::Start{};
        // Instance ids 0 to 4 overlap the seeded zones 0 to 3, so a delete job can name a zone,
        // while 4 names none of them.
        if (any(2)) kind = JobKind::Delete{.instance_id = pooled(any(5))};
        (void)store.jobs().enqueue_job_with_id(job, NewJob{.kind = std::move(kind)});
        break;
      }
      case 1:
        (void)store.jobs().claim_next_job_of("agent", std::nullopt,
                                             [](const JobKind&) { return true; });
        break;
      // Two completions in three carry no error; the third reports "failed". The job is any of the
      // six, whether or not it was claimed.
      case 2:
        (void)store.jobs().complete_job(job, any(3) ? std::nullopt : std::optional("failed"),
                                        std::nullopt);
        break;
      case 3:
        (void)store.jobs().fail_pending_job(job, any(2) ? "r" : "s", now);
        break;
      case 4:
        (void)store.jobs().renew_cn_claims("agent", std::nullopt, now);
        break;
      case 5:
        (void)store.meta().set_meta(MetaScope::Project, object, any(2) ? "config/a" : "config/b",
                                    {.value = record::Value("v"), .updated_by = "system"});
        break;
      case 6:
        (void)store.meta().delete_meta(MetaScope::Project, object, "config/a");
        break;
      case 7: {
        const auto claim = store.audit().claim_idempotency_key(scope, now);
        // The outcome is read only when the call succeeded, and the token is kept only when the
        // key was really claimed. Later completions and releases use this last token with a newly
        // drawn scope, so the two may not belong together.
        if (const auto* claimed =
                claim ? std::get_if<IdempotencyClaim::Claimed>(&claim->outcome) : nullptr)
          token = claimed->claim_token;
        break;
      }
      case 8:
        (void)store.audit().complete_idempotency_key(scope, token, object, now);
        break;
      case 9:
        (void)store.audit().release_idempotency_key(scope, token);
        break;
      // Files the event inside a write of its own, as `file_audit` works on the state and not
      // through a store interface. The default case deletes by the same three object ids.
      case 10:
        (void)store.frame().change(writes("test_file_audit"), [&](Inner& inner) -> Result<> {
          file_audit(inner, {.id = object, .payload = record::Value("e")});
          return {};
        });
        break;
      case 11: {
        // An instance whose creation is refused has an active migration to show.
        const Uuid instance = pooled(40 + any(3));
        const auto made = store.migrations().create_migration(
            {.instance_id = instance, .tenant_id = pooled(50), .project_id = pooled(51)});
        if (!made) EXPECT_TRUE(store.migrations().get_active_migration(instance).value());
        break;
      }
      case 12:
      case 13: {
        // A write of a stored migration in another state, perhaps moved to another instance.
        const auto all = store.migrations().list_migrations(std::nullopt, 100).value();
        // Has to come before the draw below, since any(0) has no valid range. The listing's limit
        // of 100 keeps the size within the cast to 8 bits.
        if (all.empty()) break;
        const MigrationRecord& current = all[any(static_cast<uint8_t>(all.size()))];
        // Changes a copy, so that `current` still holds the record as listed when `cas_migration`
        // compares against it.
        MigrationRecord next = current;
        const MigrationState states[] = {MigrationState::Sync, MigrationState::Paused,
                                         MigrationState::Successful, MigrationState::Aborted};
        next.state = states[any(4)];
        if (any(2)) next.instance_id = pooled(40 + any(3));
        (void)(any(2) ? store.migrations().cas_migration(current, next)
                      : store.migrations().put_migration(next));
        break;
      }
      case 14: {
        // A node's traits are replaced whole, on a row made fresh when the node has none.
        const Uuid cn = pooled(60 + any(2));
        Traits traits;
        // Half of the writes carry no trait at all, which must clear a "gpu" left by an earlier
        // step.
        if (any(2)) traits.emplace("gpu", TraitValue{any(2) == 0});
        const CnPlacement row =
            store.placement().set_cn_placement_traits(cn, traits, now, "seq").value();
        EXPECT_EQ(row.traits, traits);
        EXPECT_EQ(store.placement().get_cn_placement(cn).value(), row);
        break;
      }
      case 15: {
        // A policy that fails its check leaves the stored one.
        const BootPolicy before = store.boot_records().get_cn_boot_policy().value();
        BootPolicy policy{.auto_enroll = any(2) == 0};
        // One policy in three declares a node without member MACs, to provoke a refusal.
        if (any(3) == 0) policy.declared_nodes.push_back({.member_macs = {}});
        const bool stored = bool(store.boot_records().put_cn_boot_policy(policy));
        // Holds for both outcomes: an accepted policy reads back as given, and a refused one
        // leaves what was read before the call.
        EXPECT_EQ(store.boot_records().get_cn_boot_policy().value(), stored ? policy : before);
        break;
      }
      case 16: {
        // Storage clusters registered under two names, and their fingerprints replaced.
        auto& objects = store.object_storage();
        const std::string name = any(2) ? "a" : "b";
        const auto named = objects.get_storage_cluster_by_name(name);
        // A free name is registered; a taken one has its cluster updated or deleted with equal
        // chance, so names become free again and are reused.
        if (!named) {
          (void)objects.create_storage_cluster({.name = name,
                                                .endpoint = "https://10.0.0.5:7400",
                                                .admin_token = Secret("admin"),
                                                .bootstrap_token = Secret("boot")});
        } else if (any(2)) {
          // Three possible fingerprints for two clusters, so a write may repeat a cluster's own
          // value or match the other's.
          const ClusterFingerprint print{"b" + std::to_string(any(3)), "c0ffee"};
          const auto changed =
              objects.update_storage_cluster_fingerprint(named->shown.id, print).value();
          EXPECT_EQ(objects.get_storage_cluster(named->shown.id).value(), changed);
        } else {
          (void)objects.delete_storage_cluster(named->shown.id);
        }
        // Two clusters can exist at once, so a limit of 1 can really cut the page short.
        const auto page = objects.list_storage_clusters_page(std::nullopt, 1).value();
        EXPECT_LE(page.items.size(), 1U);
        break;
      }
      default:
        (void)store.audit().delete_audit_outbox(object);
        break;
    }
  }

  std::mt19937 rng;
  Uuid token;
};

// The four seeds run on one store that is not emptied between them, 1600 steps in all, so a
// failure under seed 3 also depends on the steps of seeds 1 and 2.
TEST_F(Sequences, EveryIndexMatchesItsRecordsAfterEveryStep) {
  seed_zones();
  for (const uint32_t seed : {1U, 2U, 3U, 4U}) {
    rng.seed(seed);
    for (int i = 0; i < 400; ++i) {
      step();
      const auto checked = store.snapshot().check();
      // Stops at the first broken step, because later ones would only repeat damage already done.
      ASSERT_TRUE(checked) << "seed " << seed << ", step " << i << ": "
                           << checked.error().message();
    }
  }
  // The sequences reached the zones: at least one live zone was destroyed on the way.
  const Inner state = store.snapshot();
  // Zone 1 was seeded as Active, so finding it destroyed shows that a step changed it.
  EXPECT_EQ(state.infra->infra_zones.find(pooled(1))->state, InfraZoneState::Destroyed);
}

}  // namespace
}  // namespace corvel::store::mem
