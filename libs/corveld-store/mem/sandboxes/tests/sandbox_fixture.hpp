// What the sandbox family's tests share: the network fixture's tenant and project, instances
// seeded as instance creation leaves them, and a sandbox made on one.
#pragma once

#include <string>
#include <vector>

#include "corveld-store/contract/sandbox_store.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/sandbox.hpp"
#include "corveld-store/mem/tests/net_fixture.hpp"

namespace corvel::store::mem {

// Tests reach the store two ways: sandboxes() runs its operations, while seed and inspect open the
// inner state directly, so a seeded row passes no checks and writes no usage entry. Numbers turn
// into fixed ids through id(n), and the helpers keep their ranges apart: sandbox(7) sits on
// instance 107, whose disk is 5107.
class SandboxTest : public NetTest {
 protected:
  SandboxStore& sandboxes() { return store.sandboxes(); }

  /// An instance of the project with a disk, recorded unbound as a sandbox instance is.
  Uuid instance(int n, const Uuid& in_project, const Uuid& of_tenant) {
    const Uuid instance_id = id(n);
    store.seed([&](Inner& inner) {
      (void)inner.compute->instances.put(instance_id,
                                         Instance{.id = instance_id,
                                                  .tenant_id = of_tenant,
                                                  .project_id = in_project,
                                                  .name = "vm" + std::to_string(n),
                                                  .cpu = 2,
                                                  .memory_bytes = 1 << 30,
                                                  .provenance = InstanceProvenance::TenantSandbox});
      (void)inner.compute->disks.put(
          id(n + 5000), Disk{.id = id(n + 5000), .instance_id = instance_id, .size_bytes = 4096});
      // Creation takes this row away and a claim for removal marks it, so tests of either need it
      // to be present.
      inner.sandbox->unbound_sandbox_instances[instance_id] =
          UnboundSandboxInstance{.instance_id = instance_id, .created_at = clock.now()};
    });
    return instance_id;
  }
  Uuid instance(int n) { return instance(n, project, tenant); }

  // Names the fixture's own tenant and project even when the instance belongs to others; refusal
  // tests edit the returned request afterwards.
  NewSandbox request(const Uuid& on, std::string name) {
    return NewSandbox{.tenant_id = tenant,
                      .project_id = project,
                      .instance_id = on,
                      .name = std::move(name),
                      .spec = {.template_ = {.name = "base", .tag = "stable"}}};
  }
  // The instance is seeded first, as creation needs one to bind to. An empty name becomes "s" and
  // the number, so sandbox(5) is "s5" on instance 105.
  Sandbox sandbox(int n, std::string name = "") {
    if (name.empty()) name = "s" + std::to_string(n);
    return sandboxes()
        .create_sandbox_with_id(id(n), request(instance(n + 100), name), clock.now())
        .value();
  }
  /// The row put in a state as the agent's reports would have moved it.
  void put_state(const Uuid& sandbox_id, SandboxState state) {
    // Writes the state alone, so the usage ledger falls behind the row. The row must already exist
    // for at().
    store.seed(
        [&](Inner& inner) { inner.sandbox->sandboxes.in_place().at(sandbox_id).state = state; });
  }

  // Copies the entries out of the inspected state; a sandbox without a list gives an empty vector.
  std::vector<SandboxUsageEntry> ledger(const Uuid& sandbox_id) {
    std::vector<SandboxUsageEntry> found;
    store.inspect([&](const Inner& inner) {
      if (auto list = inner.sandbox->sandbox_usage.find(sandbox_id);
          list != inner.sandbox->sandbox_usage.end())
        found = list->second;
    });
    return found;
  }
  // Renders entries as "created:creating" in ledger order, so a whole history compares as one
  // list.
  std::vector<std::string> events(const Uuid& sandbox_id) {
    std::vector<std::string> found;
    for (const auto& entry : ledger(sandbox_id))
      found.push_back(fmt::format("{}:{}", entry.event, entry.state));
    return found;
  }
  uint64_t sandboxes_used() {
    uint64_t used = 0;
    store.inspect([&](const Inner& inner) {
      // The project must already have a usage row, since the result of find is used directly.
      used = inner.ledger->project_usage.find(project)->totals.sandboxes;
    });
    return used;
  }
};

}  // namespace corvel::store::mem
