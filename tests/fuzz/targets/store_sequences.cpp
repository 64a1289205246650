// Sequences of the Store's operations, as callers might send them in any order. An input is read
// as steps: a byte that names the operation, then what it takes. Ids and names come from small
// pools, so that operations meet on the same records.
//
// The store runs checked: a refusal that changed the state, or an accepted change after which an
// index differs from its records, ends the program. After each step every area's tables check,
// and each tenant's usage counts its projects.

#include <array>
#include <cstring>
#include <map>

#include "corvel-base/clock.hpp"
#include "corveld-store/contract/audit_store.hpp"
#include "corveld-store/contract/infra_store.hpp"
#include "corveld-store/contract/job_store.hpp"
#include "corveld-store/contract/limits_store.hpp"
#include "corveld-store/contract/meta_store.hpp"
#include "corveld-store/contract/nic_store.hpp"
#include "corveld-store/contract/tenancy_store.hpp"
#include "corveld-store/contract/vpc_store.hpp"
#include "corveld-store/mem/inner.hpp"
#include "corveld-store/mem/mem_store.hpp"
#include "corveld-store/mem/state/ledger.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/mem/state/tenancy.hpp"
#include "fuzz/target.hpp"

namespace corvel::fuzz {
namespace {

using namespace store;
using namespace store::mem;

/// The input, taken a byte at a time; past its end every byte is 0.
class Draw {
 public:
  explicit Draw(std::string_view input) : rest_(input) {}

  bool done() const { return rest_.empty(); }
  uint8_t byte() {
    if (rest_.empty()) return 0;
    const auto value = static_cast<uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return value;
  }
  size_t below(size_t count) { return byte() % count; }
  bool coin() { return byte() & 1; }
  template <class T>
  const T& pick(const std::vector<T>& from) {
    return from[below(from.size())];
  }

 private:
  std::string_view rest_;
};

/// Random bytes that never repeat, so that the store's own ids and draws stay apart.
RandomSource counting() {
  return [next = uint64_t{0}](size_t count) mutable {
    std::string bytes(count, '\0');
    for (size_t at = 0; at < count; at += sizeof next) {
      ++next;
      std::memcpy(bytes.data() + at, &next, std::min(sizeof next, count - at));
    }
    return bytes;
  };
}

Uuid pooled(size_t n) {
  Uuid id;
  id.bytes[6] = 0x40;
  id.bytes[8] = 0x80;
  id.bytes[15] = static_cast<uint8_t>(n);
  return id;
}

const std::array<std::string, 4> NAMES = {"a", "b", "c", "default"};
const std::array<StandingStatus, 3> STANDINGS = {StandingStatus::Trial, StandingStatus::Active,
                                                 StandingStatus::Pending};
const std::array<InfraZoneState, 4> ZONE_STATES = {InfraZoneState::Provisioning,
                                                   InfraZoneState::Active, InfraZoneState::Retiring,
                                                   InfraZoneState::Destroyed};

Cidr block(std::string_view text) {
  return Cidr::parse(text).value();
}

/// What a sequence has made, to be named by later steps; each list starts with an id that
/// names nothing.
struct Made {
  std::vector<Uuid> silos{pooled(0)}, tenants{pooled(0)}, projects{pooled(0)};
  std::vector<Uuid> vpcs{pooled(0)}, subnets{pooled(0)}, routes{pooled(0)}, rules{pooled(0)};
  Uuid claim_token;
};

class Sequence {
 public:
  explicit Sequence(std::string_view input) : draw_(input) {}

  void run() {
    while (!draw_.done()) {
      step();
      clock_.sleep(std::chrono::minutes(draw_.below(30)));
      check();
    }
  }

 private:
  const std::string& name() { return NAMES[draw_.below(NAMES.size())]; }

  void step() {
    switch (draw_.below(24)) {
      case 0:
        if (auto silo = store_.tenancy().create_silo({.name = name()})) {
          made_.silos.push_back(silo->id);
          made_.tenants.push_back(silo->default_tenant_id);
        }
        break;
      case 1: {
        const Uuid silo = draw_.pick(made_.silos);
        if (auto tenant = store_.tenancy().create_tenant(silo, {.name = name()}))
          made_.tenants.push_back(tenant->id);
        break;
      }
      case 2: {
        const Uuid tenant = draw_.pick(made_.tenants);
        (void)store_.tenancy().update_tenant(tenant, {.name = name()});
        break;
      }
      case 3:
        (void)store_.tenancy().delete_tenant(draw_.pick(made_.tenants));
        break;
      case 4: {
        const Uuid tenant = draw_.pick(made_.tenants);
        if (auto project = store_.tenancy().create_project(tenant, {.name = name()}))
          made_.projects.push_back(project->id);
        break;
      }
      case 5:
        (void)store_.tenancy().delete_project(draw_.pick(made_.projects));
        break;
      case 6: {
        const Uuid tenant = draw_.pick(made_.tenants);
        const auto standing = STANDINGS[draw_.below(STANDINGS.size())];
        const Uuid audit = pooled(40 + draw_.below(3));
        (void)store_.tenancy().put_tenant_standing(
            tenant, standing, AdmissionRequirement::EmailOnly, std::nullopt, std::nullopt,
            StandingActor::System{}, std::nullopt, {.id = audit, .payload = {}});
        break;
      }
      case 7:
        if (const auto usage = store_.limits().get_tenant_usage(draw_.pick(made_.tenants));
            usage && *usage) {
          (void)store_.limits().reconcile_tenant_usage(
              (*usage)->tenant_id, (*usage)->generation - draw_.below(2), **usage);
        }
        break;
      case 8:
        step_job();
        break;
      case 9:
        (void)store_.jobs().claim_next_job_of("agent", std::nullopt,
                                              [](const JobKind&) { return true; });
        break;
      case 10: {
        const Uuid job = pooled(10 + draw_.below(6));
        const auto error = draw_.coin() ? std::nullopt : std::optional<std::string>("failed");
        (void)store_.jobs().complete_job(job, error, std::nullopt);
        break;
      }
      case 11:
        (void)store_.jobs().fail_pending_job(pooled(10 + draw_.below(6)), "r", clock_.now());
        break;
      case 12:
        (void)store_.jobs().renew_cn_claims("agent", std::nullopt, clock_.now());
        break;
      case 13:
        step_meta();
        break;
      case 14:
        step_audit();
        break;
      case 15:
        step_zone();
        break;
      case 16:
        step_vpc();
        break;
      case 17:
        (void)store_.vpcs().delete_vpc(draw_.pick(made_.vpcs));
        break;
      case 18:
        step_subnet();
        break;
      case 19:
        (void)store_.vpcs().delete_subnet(draw_.pick(made_.subnets));
        break;
      case 20:
        step_route();
        break;
      case 21:
        step_rule();
        break;
      case 22:
        (void)store_.nics().record_dhcp_lease(
            {.vpc_id = draw_.pick(made_.vpcs),
             .mac = fmt::format("02:00:00:00:00:{:02x}", draw_.below(3))});
        break;
      default: {
        const Uuid vpc = draw_.pick(made_.vpcs);
        (void)store_.nics().delete_dhcp_lease(vpc,
                                              fmt::format("02:00:00:00:00:{:02x}", draw_.below(3)));
        break;
      }
    }
  }

  void step_job() {
    JobKind kind = JobKind::Start{};
    if (draw_.coin()) kind = JobKind::Delete{.instance_id = pooled(draw_.below(5))};
    const Uuid job = pooled(10 + draw_.below(6));
    (void)store_.jobs().enqueue_job_with_id(job, NewJob{.kind = std::move(kind)});
  }

  void step_meta() {
    const auto scope = draw_.coin() ? MetaScope::Project : MetaScope::Instance;
    const Uuid object = pooled(20 + draw_.below(3));
    const auto key = draw_.coin() ? "config/a" : "config/b";
    if (draw_.coin()) {
      (void)store_.meta().set_meta(scope, object, key,
                                   {.value = record::Value("v"), .updated_by = "system"});
    } else {
      (void)store_.meta().delete_meta(scope, object, key);
    }
  }

  void step_audit() {
    const IdempotencyScope scope{pooled(30), IdempotentOperation::SandboxCreate,
                                 draw_.coin() ? "a" : "b"};
    switch (draw_.below(5)) {
      case 0: {
        const auto claim = store_.audit().claim_idempotency_key(scope, clock_.now());
        if (const auto* claimed =
                claim ? std::get_if<IdempotencyClaim::Claimed>(&claim->outcome) : nullptr)
          made_.claim_token = claimed->claim_token;
        break;
      }
      case 1:
        (void)store_.audit().complete_idempotency_key(scope, made_.claim_token, pooled(21),
                                                      clock_.now());
        break;
      case 2:
        (void)store_.audit().release_idempotency_key(scope, made_.claim_token);
        break;
      case 3:
        (void)store_.audit().purge_expired_idempotency_keys(clock_.now());
        break;
      default:
        (void)store_.audit().delete_audit_outbox(pooled(40 + draw_.below(3)));
        break;
    }
  }

  void step_zone() {
    const Uuid zone = pooled(50 + draw_.below(6));
    if (draw_.coin()) {
      RegisterInfraZone request{
          .kind = InfraZoneKind::Corveld,
          .alias = "z" + std::to_string(draw_.below(4)),
          .control_ip = Ipv4Addr{0x0a000001},
          .initial_state = draw_.coin() ? InfraZoneState::Active : InfraZoneState::Provisioning};
      (void)store_.infra().register_infra_zone(zone, std::move(request), clock_.now());
    } else {
      (void)store_.infra().update_infra_zone_state(
          zone, ZONE_STATES[draw_.below(ZONE_STATES.size())], clock_.now());
    }
  }

  /// A project and its tenant, which may not exist.
  std::pair<Uuid, Uuid> owner() {
    const Uuid project = draw_.pick(made_.projects);
    Uuid tenant = draw_.pick(made_.tenants);
    store_.inspect([&](const Inner& inner) {
      if (const auto* found = inner.tenancy->projects.find(project); found && draw_.coin()) {
        tenant = found->tenant_id;
      }
    });
    return {tenant, project};
  }

  void step_vpc() {
    const auto [tenant, project] = owner();
    if (auto vpc = store_.vpcs().create_vpc(tenant, project,
                                            {.name = name(), .ipv4_block = block("10.0.0.0/16")}))
      made_.vpcs.push_back(vpc->id);
  }

  void step_subnet() {
    const auto [tenant, project] = owner();
    const Uuid vpc = draw_.pick(made_.vpcs);
    NewSubnet request{.name = name(),
                      .ipv4_block = block(fmt::format("10.0.{}.0/24", draw_.below(6))),
                      .ssh_relay_enabled = draw_.coin()};
    if (auto subnet = store_.vpcs().create_subnet(tenant, project, vpc, std::move(request)))
      made_.subnets.push_back(subnet->id);
  }

  void step_route() {
    if (draw_.coin()) {
      (void)store_.vpcs().delete_route(draw_.pick(made_.routes));
      return;
    }
    const auto [tenant, project] = owner();
    const Uuid vpc = draw_.pick(made_.vpcs);
    Uuid table = pooled(0);
    store_.inspect([&](const Inner& inner) {
      if (const auto* found = inner.net->vpcs.find(vpc)) table = found->main_route_table_id;
    });
    NewRoute request{.name = name(),
                     .destination = block(fmt::format("192.168.{}.0/24", draw_.below(4))),
                     .target = RouteTarget::Blackhole{}};
    if (auto route = store_.vpcs().create_route(tenant, project, vpc, table, std::move(request)))
      made_.routes.push_back(route->id);
  }

  void step_rule() {
    if (draw_.coin()) {
      (void)store_.vpcs().delete_firewall_rule(draw_.pick(made_.rules));
      return;
    }
    const auto [tenant, project] = owner();
    const Uuid vpc = draw_.pick(made_.vpcs);
    NewFirewallRule request{.name = name(), .priority = static_cast<uint16_t>(draw_.below(3))};
    if (auto rule = store_.vpcs().create_firewall_rule(tenant, project, vpc, std::move(request)))
      made_.rules.push_back(rule->id);
  }

  void check() {
    store_.inspect([&](const Inner& inner) {
      const auto checked = inner.check();
      require(checked.has_value(), "every index matches its records",
              checked ? "" : checked.error().message());

      std::map<Uuid, uint64_t> projects;
      for (const auto& [id, project] : inner.tenancy->projects) ++projects[project.tenant_id];
      for (const auto& [id, tenant] : inner.tenancy->tenants) {
        const TenantUsage* usage = inner.ledger->tenant_usage.find(id);
        require(usage != nullptr && usage->totals.projects == projects[id],
                "a tenant's usage counts its projects", tenant.name);
      }
    });
  }

  ManualClock clock_{Time::from_unix(1'700'000'000)};
  MemStore store_{clock_, counting(), {.checked = true}};
  Draw draw_;
  Made made_;
};

}  // namespace

void try_input(std::string_view input) {
  Sequence(input).run();
}

}  // namespace corvel::fuzz
