// What the network families' tests share: a checked store whose VNI draws a test may script (every
// other draw gives fresh bytes, so ids never repeat), and a tenant with a project under the
// built-in limits.
#pragma once

#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "corveld-store/contract/vpc_store.hpp"
#include "corveld-store/mem/state/ledger.hpp"
#include "corveld-store/mem/state/tenancy.hpp"
#include "corveld-store/mem/tenancy/new_silo_limits.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {

class VniDraws {
 public:
  /// The next VNI draws give these values (each at least 4096).
  void script(std::deque<uint32_t> vnis) {
    const std::scoped_lock lock(mutex_);
    vnis_ = std::move(vnis);
  }
  RandomSource source() {
    return [this](size_t count) { return draw(count); };
  }

 private:
  std::string draw(size_t count) {
    const std::scoped_lock lock(mutex_);
    std::string bytes(count, '\0');
    if (count == sizeof(uint64_t) && !vnis_.empty()) {
      const uint64_t value = vnis_.front() - VPC_VNI_RESERVED_CEILING;
      vnis_.pop_front();
      std::memcpy(bytes.data(), &value, sizeof value);
      return bytes;
    }
    for (size_t at = 0; at < count; at += sizeof next_) {
      ++next_;
      std::memcpy(bytes.data() + at, &next_, std::min(sizeof next_, count - at));
    }
    return bytes;
  }

  std::mutex mutex_;
  std::deque<uint32_t> vnis_;
  uint64_t next_ = 0;
};

class NetTest : public testing::Test {
 protected:
  void SetUp() override { add_project(tenant, project); }

  /// A project of a tenant (made when new) under the built-in limits of its silo.
  void add_project(const Uuid& tenant_id, const Uuid& project_id) {
    store.seed([&](Inner& inner) {
      auto& tenancy = *inner.tenancy;
      if (!tenancy.tenants.contains(tenant_id)) {
        (void)tenancy.tenants.put(
            tenant_id,
            Tenant{.id = tenant_id, .silo_id = silo, .name = "t" + tenant_id.to_string()});
      }
      (void)tenancy.projects.put(
          project_id,
          Project{.id = project_id, .tenant_id = tenant_id, .name = "p" + project_id.to_string()});
      // The tenant's usage rows are certified, as a tenant's creation leaves them.
      if (!inner.ledger->tenant_usage.contains(tenant_id))
        (void)inner.ledger->tenant_usage.put(tenant_id, TenantUsage::fresh(tenant_id, clock.now()));
      (void)inner.ledger->project_usage.put(
          project_id, ProjectUsage::fresh(tenant_id, project_id, clock.now()));
      if (!inner.ledger->silo_limits.contains(silo))
        (void)inner.ledger->silo_limits.put(silo, new_silo_limits(inner, silo, clock.now()));
    });
  }

  static Uuid id(int n) {
    return Uuid::parse(fmt::format("00000000-0000-4000-8000-{:012}", n)).value();
  }
  static Cidr cidr(std::string_view text) { return Cidr::parse(text).value(); }

  Vpc vpc(std::string name, std::optional<std::string_view> v4 = "10.0.0.0/16",
          std::optional<std::string_view> v6 = std::nullopt) {
    NewVpc request{.name = std::move(name)};
    if (v4) request.ipv4_block = cidr(*v4);
    if (v6) request.ipv6_block = cidr(*v6);
    return store.vpcs().create_vpc(tenant, project, std::move(request)).value();
  }
  Subnet subnet(const Vpc& in, std::string name, std::string_view v4, bool relay = false) {
    return store.vpcs()
        .create_subnet(
            tenant, project, in.id,
            NewSubnet{.name = std::move(name), .ipv4_block = cidr(v4), .ssh_relay_enabled = relay})
        .value();
  }

  ManualClock clock{Time::from_unix(1'700'000'000)};
  VniDraws random;
  MemStore store{clock, random.source(), {.checked = true}};
  const Uuid silo = id(900), tenant = id(901), project = id(902);
};

}  // namespace corvel::store::mem
