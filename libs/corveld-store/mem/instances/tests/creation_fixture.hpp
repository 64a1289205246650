// What the creation tests share: a tenant's project with two VPCs whose subnets use the same
// addresses, an image, an SSH key and a request for the smallest instance.
#pragma once

#include <string>

#include "corveld-store/contract/instance_store.hpp"
#include "corveld-store/contract/limits_store.hpp"
#include "corveld-store/contract/tenancy_store.hpp"
#include "corveld-store/contract/vpc_store.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/ledger.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/mem/state/sandbox.hpp"
#include "corveld-store/mem/state/tenancy.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {

// SetUp builds the tenancy and network through the store's public calls, and seeds directly just
// the image and the SSH key. Tests derive from this class and vary the request.
class CreationTest : public StoreTest {
 protected:
  // 2^30, that is 1073741824 bytes.
  static constexpr uint64_t GIB = uint64_t{1} << 30;

  // Pads the number to the twelve digits of the last group: id(1) is
  // 00000000-0000-4000-8000-000000000001.
  static Uuid id(int n) {
    return Uuid::parse(fmt::format("00000000-0000-4000-8000-{:012}", n)).value();
  }
  static Cidr cidr(std::string_view text) { return Cidr::parse(text).value(); }
  static Ipv4Addr v4(std::string_view text) { return Ipv4Addr::parse(text).value(); }

  void SetUp() override {
    silo = store.tenancy().create_silo({.name = "acme"}).value().id;
    tenant = store.tenancy().create_tenant(silo, {.name = "team"}).value().id;
    project = store.tenancy().create_project(tenant, {.name = "web"}).value().id;
    other_project = store.tenancy().create_project(tenant, {.name = "db"}).value().id;
    const Vpc a = vpc(project, "a");
    const Vpc b = vpc(project, "b");
    a1 = subnet(a, "a1", "10.0.1.0/24");
    a2 = subnet(a, "a2", "10.0.4.0/22");
    b1 = subnet(b, "b1", "10.0.1.0/24");  // the addresses of a1, in another VPC
    // A subnet of the other project with the same addresses again, for requests that reach across
    // projects.
    elsewhere = subnet(vpc(other_project, "c"), "c1", "10.0.1.0/24");
    store.seed([&](Inner& inner) {
      (void)inner.compute->images.put(IMAGE,
                                      Image{.id = IMAGE, .name = "base", .size_bytes = 2 * GIB});
      (void)inner.tenancy->ssh_keys.put(
          KEY, SshKey{.id = KEY, .name = "laptop", .fingerprint = "SHA256:k"});
    });
  }

  Vpc vpc(const Uuid& in, std::string name) {
    return store.vpcs()
        .create_vpc(tenant, in, {.name = std::move(name), .ipv4_block = cidr("10.0.0.0/16")})
        .value();
  }
  Subnet subnet(const Vpc& in, std::string name, std::string_view block) {
    return store.vpcs()
        .create_subnet(
            tenant, in.project_id, in.id,
            {.name = std::move(name), .ipv4_block = cidr(block), .ssh_relay_enabled = false})
        .value();
  }

  // The request is returned by value, so a test can set further fields on it before passing it to
  // create.
  NewInstance request(std::string name, const Subnet& on) const {
    return {.name = std::move(name),
            .image_id = IMAGE,
            .primary_subnet_id = on.id,
            .cpu = 1,
            .memory_bytes = GIB};
  }

  // Creates in `project` whatever subnet the request names. The Result is returned unopened,
  // unlike in the helpers above, so that tests can examine refusals.
  Result<InstanceCreateResult> create(NewInstance new_instance, PlatformInstanceSpec spec = {}) {
    return store.instances().create_instance_as(tenant, project, std::move(new_instance), spec);
  }

  /// The tenant's override of one dimension.
  void limit(Dimension dimension, uint64_t most) {
    // Sets this one dimension and passes through validate, as the store takes a validated
    // mutation.
    LimitsMutation mutation;
    mutation.set.set(dimension, Limit::of(most));
    store.limits()
        .patch_tenant_limit_override(tenant, LimitsMutation::validate(std::move(mutation)).value())
        .value();
  }

  // The first value opens the Result and the second what it holds, so a test may call this only
  // once the tenant has usage to report.
  TenantUsage usage() { return store.limits().get_tenant_usage(tenant).value().value(); }

  // Numbers 1 and 2 are taken by the image and the key; a test needing other ids should start
  // above them.
  const Uuid IMAGE = id(1);
  const Uuid KEY = id(2);
  Uuid silo, tenant, project, other_project;
  // Filled by SetUp, so they hold nothing useful in a constructor or a member initializer of a
  // derived fixture.
  Subnet a1, a2, b1, elsewhere;
};

}  // namespace corvel::store::mem
