// Sandboxes: each a row carried by one instance, named within its project, moved through its
// states only by the transitions a caller asks for, and written through one routine that keeps
// the usage ledger beside it; the platform's firewall rules and domain rules that bound what a
// sandbox reaches; the warm pool each node keeps, the sandbox instances no sandbox has bound yet,
// and a node's sandbox override. Every record handed out is a copy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/base/sandbox_node.hpp"
#include "corveld-store/base/sandbox_state.hpp"
#include "corveld-store/compute/cn_placement.hpp"
#include "corveld-store/net/firewall.hpp"
#include "corveld-store/sandbox/changes.hpp"
#include "corveld-store/sandbox/network_policy.hpp"
#include "corveld-store/sandbox/pool.hpp"
#include "corveld-store/sandbox/preview.hpp"
#include "corveld-store/sandbox/sandbox.hpp"
#include "corveld-store/sandbox/usage.hpp"
#include "corveld-store/tenancy/standing.hpp"

namespace corvel::store {

/// Which rows a sandbox page lists: a project's, those in one state, or a parent's forks.
struct SandboxListFilter {
  struct Project {
    Uuid id;
  };
  struct State {
    SandboxState state = SandboxState::Creating;
  };
  struct Parent {
    Uuid id;
  };
  std::variant<Project, State, Parent> kind;
};

/// One page of sandboxes in id order: pass `next` back as the cursor while `more` holds.
struct SandboxPage {
  std::vector<Sandbox> items;
  uint64_t count = 0;
  std::optional<Uuid> next;  ///< the page's last id; none for an empty page
  bool more = false;
};

/// The tenant and standing a caller saw when it decided on a transition.
struct SandboxStandingFence {
  Uuid tenant_id;
  StandingStatus standing = StandingStatus::Active;
};

/// One page of a pass of the ledger's startup walk.
struct SandboxUsageWalkStep {
  std::optional<std::string> next;  ///< none ends the pass
  uint64_t written = 0;
  uint64_t reserved = 0;
};

/// What a replacement of a sandbox's firewall rules took out, in the VPC's order, and whether
/// any enabled rule that is not the sandbox's stood in the VPC before it.
struct SandboxRuleSwap {
  std::vector<FirewallRule> removed_rules;
  bool other_rules_in_force = false;
};

struct SandboxPolicySwap {
  SandboxRuleSwap rules;
  SandboxEgressDomains previous_domains;
};

/// One node's batch of pool changes, applied in this order: inserts, booted, deletes.
struct SandboxPoolChanges {
  struct Delete {
    Uuid id;
    std::vector<SandboxPoolEntryState> states;  ///< removed only in one of these
  };
  std::vector<SandboxPoolEntry> inserts;
  std::vector<Uuid> booted;
  std::vector<Delete> deletes;
};

/// The answer to a claim of an unbound instance for removal.
enum class UnboundClaim {
  Claimed,  ///< the row reads removing: a creation refuses the instance
  Dropped,  ///< the row went: its instance is gone or a sandbox carries it
  Absent,   ///< there was no row
};

class SandboxStore {
 public:
  virtual ~SandboxStore();

  /// A new row under a fresh id, as `create_sandbox_with_id` makes it.
  virtual Result<Sandbox> create_sandbox(NewSandbox request, Time now) = 0;
  /// The row on the request's instance, in its project and tenant, under a free id, instance and
  /// name, within the tenant's limits; it opens its ledger and is charged as one sandbox.
  virtual Result<Sandbox> create_sandbox_with_id(const Uuid& id, NewSandbox request, Time now) = 0;
  virtual Result<Sandbox> get_sandbox(const Uuid& id) = 0;
  /// None when the instance carries no sandbox.
  virtual Result<std::optional<Sandbox>> get_sandbox_by_instance(const Uuid& instance_id) = 0;
  virtual Result<SandboxPage> list_sandboxes_page(SandboxListFilter filter,
                                                  std::optional<Uuid> after, uint64_t limit) = 0;
  virtual Result<Sandbox> update_sandbox(const Uuid& id,
                                         std::optional<uint64_t> expected_generation,
                                         SandboxChange change, Time now) = 0;
  /// Only a stopped, reaping, failed or unknown row; its ledger stays, closed, and its charge is
  /// taken back.
  virtual Result<> delete_sandbox(const Uuid& id) = 0;

  virtual Result<Sandbox> transition_sandbox(const Uuid& id, std::vector<SandboxState> from,
                                             std::optional<uint64_t> expected_generation,
                                             SandboxState to,
                                             std::optional<SandboxStopReason> reason,
                                             std::optional<Uuid> cn_uuid, Time now) = 0;
  /// The transition, while the row is the fence's tenant's and its standing is the fence's.
  virtual Result<Sandbox> transition_sandbox_fenced(const Uuid& id, std::vector<SandboxState> from,
                                                    std::optional<uint64_t> expected_generation,
                                                    SandboxState to,
                                                    std::optional<SandboxStopReason> reason,
                                                    std::optional<Uuid> cn_uuid, Time now,
                                                    SandboxStandingFence fence) = 0;
  /// The transition; a row that moves gets `deadline` as its lifetime deadline.
  virtual Result<Sandbox> claim_sandbox(const Uuid& id, std::vector<SandboxState> from,
                                        std::optional<uint64_t> expected_generation,
                                        SandboxState to, Time deadline, Time now) = 0;
  /// Rows in any state whose deadline is at or before `now`, by deadline second then id.
  virtual Result<std::vector<Sandbox>> list_sandboxes_due(Time now, uint64_t limit) = 0;

  /// The lifetime, counted from creation, of a creating or ready row.
  virtual Result<Sandbox> set_sandbox_lifecycle(const Uuid& id,
                                                std::optional<uint64_t> expected_generation,
                                                uint64_t ttl_secs,
                                                std::optional<uint64_t> idle_timeout_secs,
                                                Time now) = 0;
  /// A ready row was used.
  virtual Result<Sandbox> touch_sandbox_activity(const Uuid& id, Time now) = 0;
  /// Moves a ready, stopped or paused row's deadline out, never in.
  virtual Result<Sandbox> extend_sandbox_deadline(const Uuid& id,
                                                  std::optional<uint64_t> expected_generation,
                                                  Time deadline, Time now) = 0;
  virtual Result<Sandbox> change_sandbox_preview(const Uuid& id, SandboxPreviewChange change,
                                                 Time now) = 0;
  /// Replaces the domain rules whole, in any state; generation and times stay.
  virtual Result<Sandbox> set_sandbox_egress_domains(const Uuid& id,
                                                     SandboxEgressDomains domains) = 0;
  /// Marks in the ledger, once, that a creating sandbox's guest was handed its start command;
  /// whether an entry was written.
  virtual Result<bool> record_sandbox_start_command(const Uuid& id) = 0;

  /// When the ledger began: set by the first call, given back by every later one.
  virtual Result<Time> begin_sandbox_usage_ledger() = 0;
  /// One page of rows, by id text, each given the catch-up entry its ledger lacks.
  virtual Result<SandboxUsageWalkStep> backfill_sandbox_usage(std::optional<std::string> after,
                                                              uint64_t limit) = 0;
  /// One page of open lives, by tenant and sandbox, each whose row is gone closed as vanished.
  virtual Result<SandboxUsageWalkStep> close_vanished_sandbox_usage(
      std::optional<std::string> after, uint64_t limit) = 0;
  /// The tenant's entries that bear on [from, until), whole sandboxes at a time.
  virtual Result<SandboxUsagePage> list_sandbox_usage_page(const Uuid& tenant_id, Time from,
                                                           Time until,
                                                           std::optional<std::string> after) = 0;

  /// Swaps the sandbox's platform rules in the VPC for `rules` in one step.
  virtual Result<SandboxRuleSwap> replace_sandbox_firewall_rules(
      const Uuid& vpc_id, const Uuid& sandbox_id, std::vector<FirewallRule> rules) = 0;
  /// The rule swap and the row's domain rules, in one step.
  virtual Result<SandboxPolicySwap> replace_sandbox_policy(const Uuid& vpc_id,
                                                           const Uuid& sandbox_id,
                                                           std::vector<FirewallRule> rules,
                                                           SandboxEgressDomains domains) = 0;

  /// A node's entries by id, or every node's by node then id.
  virtual Result<std::vector<SandboxPoolEntry>> list_sandbox_pool_entries(
      std::optional<Uuid> node) = 0;
  /// The whole batch or nothing of it.
  virtual Result<> apply_sandbox_pool_changes(const Uuid& node, SandboxPoolChanges changes,
                                              Time now) = 0;

  /// Instance id order, strictly after `after`.
  virtual Result<std::vector<UnboundSandboxInstance>> list_unbound_sandbox_instances(
      std::optional<Uuid> after, uint64_t limit) = 0;
  virtual Result<UnboundClaim> claim_unbound_sandbox_instance(const Uuid& instance_id) = 0;
  /// A missing row is no error.
  virtual Result<> clear_unbound_sandbox_instance(const Uuid& instance_id) = 0;

  /// Replaces the node's sandbox override whole, making its placement record when it has none.
  virtual Result<CnPlacement> set_cn_sandbox(const Uuid& cn, CnSandboxOverride sandbox, Time now,
                                             std::string updated_by) = 0;
};

}  // namespace corvel::store
