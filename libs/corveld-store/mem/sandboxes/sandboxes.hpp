// `SandboxStore` in memory. Its bodies are split by subject: rows.cpp (creation, reads, update,
// deletion), transitions.cpp, runtime.cpp, usage.cpp (the ledger's walks and read), policy.cpp
// (firewall rules and domain rules) and pool.cpp (the warm pool, unbound instances and the node
// override).
#pragma once

#include "corveld-store/contract/sandbox_store.hpp"
#include "corveld-store/mem/frame.hpp"

namespace corvel::store::mem {

// Holds no rows of its own. A method reaches the shared state through the frame, as the `Inner`
// handed to its lambda by `look` for reads or `change` for writes. Two calls are two separate
// turns, so a decision that needs a read and a write together must be made inside one lambda, as
// creation does with its conflict checks.
class MemSandboxes final : public SandboxStore {
 public:
  explicit MemSandboxes(Frame& frame) : frame_(frame) {}

  // Draws a random id and hands over to `create_sandbox_with_id`, so both ways of creating share
  // the same checks.
  Result<Sandbox> create_sandbox(NewSandbox request, Time now) override;
  // Here the caller picks the id. Repeating a call with an id that is still stored is a conflict
  // and doesn't return the existing row.
  Result<Sandbox> create_sandbox_with_id(const Uuid& id, NewSandbox request, Time now) override;
  Result<Sandbox> get_sandbox(const Uuid& id) override;
  Result<std::optional<Sandbox>> get_sandbox_by_instance(const Uuid& instance_id) override;
  // Pages run in id order, strictly after `after`. A row created between two calls shows up only
  // if its id sorts beyond the cursor.
  Result<SandboxPage> list_sandboxes_page(SandboxListFilter filter, std::optional<Uuid> after,
                                          uint64_t limit) override;
  Result<Sandbox> update_sandbox(const Uuid& id, std::optional<uint64_t> expected_generation,
                                 SandboxChange change, Time now) override;
  // Removes the row and returns its share of the usage count, but the usage entries of the sandbox
  // stay and gain a Deleted one.
  Result<> delete_sandbox(const Uuid& id) override;

  Result<Sandbox> transition_sandbox(const Uuid& id, std::vector<SandboxState> from,
                                     std::optional<uint64_t> expected_generation, SandboxState to,
                                     std::optional<SandboxStopReason> reason,
                                     std::optional<Uuid> cn_uuid, Time now) override;
  Result<Sandbox> transition_sandbox_fenced(const Uuid& id, std::vector<SandboxState> from,
                                            std::optional<uint64_t> expected_generation,
                                            SandboxState to,
                                            std::optional<SandboxStopReason> reason,
                                            std::optional<Uuid> cn_uuid, Time now,
                                            SandboxStandingFence fence) override;
  Result<Sandbox> claim_sandbox(const Uuid& id, std::vector<SandboxState> from,
                                std::optional<uint64_t> expected_generation, SandboxState to,
                                Time deadline, Time now) override;
  Result<std::vector<Sandbox>> list_sandboxes_due(Time now, uint64_t limit) override;

  // Both durations are in seconds. The idle timeout may be absent, while the lifetime must be
  // given.
  Result<Sandbox> set_sandbox_lifecycle(const Uuid& id, std::optional<uint64_t> expected_generation,
                                        uint64_t ttl_secs,
                                        std::optional<uint64_t> idle_timeout_secs,
                                        Time now) override;
  Result<Sandbox> touch_sandbox_activity(const Uuid& id, Time now) override;
  Result<Sandbox> extend_sandbox_deadline(const Uuid& id,
                                          std::optional<uint64_t> expected_generation,
                                          Time deadline, Time now) override;
  Result<Sandbox> change_sandbox_preview(const Uuid& id, SandboxPreviewChange change,
                                         Time now) override;
  // Replaces the whole set of domain rules and doesn't merge with the stored one. It takes neither
  // a generation nor a time, so the last writer wins.
  Result<Sandbox> set_sandbox_egress_domains(const Uuid& id, SandboxEgressDomains domains) override;
  // The boolean tells whether an entry was added, not whether the sandbox exists; a missing one
  // comes back as an error.
  Result<bool> record_sandbox_start_command(const Uuid& id) override;

  Result<Time> begin_sandbox_usage_ledger() override;
  Result<SandboxUsageWalkStep> backfill_sandbox_usage(std::optional<std::string> after,
                                                      uint64_t limit) override;
  Result<SandboxUsageWalkStep> close_vanished_sandbox_usage(std::optional<std::string> after,
                                                            uint64_t limit) override;
  Result<SandboxUsagePage> list_sandbox_usage_page(const Uuid& tenant_id, Time from, Time until,
                                                   std::optional<std::string> after) override;

  Result<SandboxRuleSwap> replace_sandbox_firewall_rules(const Uuid& vpc_id, const Uuid& sandbox_id,
                                                         std::vector<FirewallRule> rules) override;
  Result<SandboxPolicySwap> replace_sandbox_policy(const Uuid& vpc_id, const Uuid& sandbox_id,
                                                   std::vector<FirewallRule> rules,
                                                   SandboxEgressDomains domains) override;

  Result<std::vector<SandboxPoolEntry>> list_sandbox_pool_entries(
      std::optional<Uuid> node) override;
  // The batch belongs to one node: its boots and deletes are looked up under that node's key and
  // can't reach another node's entries.
  Result<> apply_sandbox_pool_changes(const Uuid& node, SandboxPoolChanges changes,
                                      Time now) override;
  // The cursor is an instance id, and the listing includes records already marked Removing.
  Result<std::vector<UnboundSandboxInstance>> list_unbound_sandbox_instances(
      std::optional<Uuid> after, uint64_t limit) override;
  // The first half of removing an unbound instance; `clear_unbound_sandbox_instance` is the
  // second. Only Claimed leaves a record behind to clear, as Absent found none and Dropped has
  // already erased it.
  Result<UnboundClaim> claim_unbound_sandbox_instance(const Uuid& instance_id) override;
  Result<> clear_unbound_sandbox_instance(const Uuid& instance_id) override;
  // Returns the placement as stored, and creates one if the node had none.
  Result<CnPlacement> set_cn_sandbox(const Uuid& cn, CnSandboxOverride sandbox, Time now,
                                     std::string updated_by) override;

  /// Both transitions: the fence, when given, is checked under the same lock.
  Result<Sandbox> transition_sandbox_with(const Uuid& id, std::vector<SandboxState> from,
                                          std::optional<uint64_t> expected_generation,
                                          SandboxState to, std::optional<SandboxStopReason> reason,
                                          std::optional<Uuid> cn_uuid, Time now,
                                          std::optional<SandboxStandingFence> fence);

 private:
  // A reference and not an owner, so the frame must outlive this store.
  Frame& frame_;
};

}  // namespace corvel::store::mem
