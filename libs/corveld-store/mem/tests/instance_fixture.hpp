// What the instance and migration tests share: a checked store where the instance `VM` of the
// tenant `TENANT` runs on the node `SOURCE`, and `TARGET` is a node it may move to.
#pragma once

#include <optional>

#include "corveld-store/contract/instance_store.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {

class RunningInstanceTest : public StoreTest {
 protected:
  static Uuid fixture_id(uint8_t n) { return test_id(0x1c, n); }
  static inline const Uuid VM = fixture_id(1);
  static inline const Uuid TENANT = fixture_id(2);
  static inline const Uuid SOURCE = fixture_id(10);
  static inline const Uuid TARGET = fixture_id(11);

  void SetUp() override { seed_instance(VM, LifecycleState::Running{}, SOURCE); }

  /// Puts the instance `vm` of `TENANT`, named by its id, in `state` on `host`, over any instance
  /// stored under its id.
  void seed_instance(const Uuid& vm, LifecycleState state, std::optional<Uuid> host) {
    store.seed([&](Inner& inner) {
      (void)inner.compute->instances.put(vm, Instance{.id = vm,
                                                      .tenant_id = TENANT,
                                                      .name = vm.to_string(),
                                                      .host_cn_uuid = host,
                                                      .state = std::move(state),
                                                      .created_at = clock.now(),
                                                      .updated_at = clock.now()});
    });
  }

  InstanceStore& instances = store.instances();
};

}  // namespace corvel::store::mem
