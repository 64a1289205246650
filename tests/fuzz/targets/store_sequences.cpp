// Sequences of the Store's operations, as callers might send them in any order. An input is read
// as steps: a byte that names the operation, then what it takes. Ids and names come from small
// pools, so that operations meet on the same records.
//
// The store runs checked: a refusal that changed the state, or an accepted change after which an
// index differs from its records, ends the program. After each step every area's tables check,
// and each tenant's usage counts its projects and its filesystems with their charged sizes.

#include <array>
#include <cstring>
#include <map>

#include "corvel-base/clock.hpp"
#include "corveld-store/contract/audit_store.hpp"
#include "corveld-store/contract/compute_node_store.hpp"
#include "corveld-store/contract/disk_store.hpp"
#include "corveld-store/contract/dorvad_store.hpp"
#include "corveld-store/contract/edge_store.hpp"
#include "corveld-store/contract/file_storage_store.hpp"
#include "corveld-store/contract/infra_store.hpp"
#include "corveld-store/contract/instance_store.hpp"
#include "corveld-store/contract/job_store.hpp"
#include "corveld-store/contract/limits_store.hpp"
#include "corveld-store/contract/meta_store.hpp"
#include "corveld-store/contract/nic_store.hpp"
#include "corveld-store/contract/object_storage_store.hpp"
#include "corveld-store/contract/tenancy_store.hpp"
#include "corveld-store/contract/vpc_store.hpp"
#include "corveld-store/mem/inner.hpp"
#include "corveld-store/mem/mem_store.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/ledger.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/mem/state/services.hpp"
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

const std::array<DorvadDeploymentState, 11> DORVAD_STATES = {
    DorvadDeploymentState::Planned,
    DorvadDeploymentState::Provisioning,
    DorvadDeploymentState::Active,
    DorvadDeploymentState::Reconfiguring,
    DorvadDeploymentState::ReconfigurationFailed,
    DorvadDeploymentState::Failed,
    DorvadDeploymentState::Replacing,
    DorvadDeploymentState::Updating,
    DorvadDeploymentState::UpdateFailed,
    DorvadDeploymentState::Destroyed,
    DorvadDeploymentState::Unknown};
const std::array<DorvafsDeploymentState, 5> DORVAFS_STATES = {
    DorvafsDeploymentState::Planned, DorvafsDeploymentState::Provisioning,
    DorvafsDeploymentState::Active, DorvafsDeploymentState::Failed,
    DorvafsDeploymentState::Destroying};
const std::array<FilesystemState, 5> FILESYSTEM_STATES = {
    FilesystemState::Creating, FilesystemState::Available, FilesystemState::Resizing,
    FilesystemState::Deleting, FilesystemState::Failed};
const std::array<FilesystemAttachmentState, 4> ATTACHMENT_STATES = {
    FilesystemAttachmentState::Attaching, FilesystemAttachmentState::Attached,
    FilesystemAttachmentState::Detaching, FilesystemAttachmentState::Failed};

constexpr uint64_t GIB = uint64_t{1} << 30;
/// The one image that instances boot, put in place before the first step.
Uuid image() {
  return pooled(120);
}

Cidr block(std::string_view text) {
  return Cidr::parse(text).value();
}

/// Object-storage member n: on node n, in rack n, at 10.9.0.n.
DorvadNodePlacement dorvad_member(uint32_t n) {
  const Ipv4Addr address{0x0a090000 + n};
  return {.node_id = n,
          .cn_uuid = pooled(60 + n),
          .rack = "r" + std::to_string(n),
          .control_ip = address,
          .peer_ip = address,
          .admin_port = static_cast<uint16_t>(7100 + n)};
}

/// What a sequence has made, to be named by later steps; each list starts with an id that
/// names nothing.
struct Made {
  std::vector<Uuid> silos{pooled(0)}, tenants{pooled(0)}, projects{pooled(0)};
  std::vector<Uuid> vpcs{pooled(0)}, subnets{pooled(0)}, routes{pooled(0)}, rules{pooled(0)};
  std::vector<Uuid> instances{pooled(0)}, disks{pooled(0)};
  std::vector<Uuid> dorvad{pooled(0)}, clusters{pooled(0)};
  Uuid claim_token;
};

class Sequence {
 public:
  explicit Sequence(std::string_view input) : draw_(input) {
    store_.seed([](Inner& inner) {
      (void)inner.compute->images.put(image(),
                                      Image{.id = image(), .name = "base", .size_bytes = GIB});
    });
  }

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
    switch (draw_.below(30)) {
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
      case 23: {
        const Uuid vpc = draw_.pick(made_.vpcs);
        (void)store_.nics().delete_dhcp_lease(vpc,
                                              fmt::format("02:00:00:00:00:{:02x}", draw_.below(3)));
        break;
      }
      case 24:
        step_node();
        break;
      case 25:
        step_instance();
        break;
      case 26:
        step_disk();
        break;
      case 27:
        step_dorvad();
        break;
      case 28:
        step_objects();
        break;
      default:
        step_files();
        break;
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

  Uuid node() { return pooled(60 + draw_.below(4)); }
  Uuid operation() { return pooled(100 + draw_.below(3)); }
  Uuid zone() { return pooled(50 + draw_.below(6)); }
  uint32_t node_id() { return 1 + static_cast<uint32_t>(draw_.below(4)); }

  void step_node() {
    auto& nodes = store_.compute_nodes();
    switch (draw_.below(4)) {
      case 0:
        (void)nodes.register_cn(node(), "cn", std::nullopt, {}, clock_.now());
        break;
      case 1:
        (void)nodes.disable_cn(node());
        break;
      case 2:
        (void)nodes.update_cn_last_seen(node(), clock_.now());
        break;
      default:
        (void)nodes.delete_cn(node(), {});
        break;
    }
  }

  void step_instance() {
    auto& instances = store_.instances();
    switch (draw_.below(4)) {
      case 0: {
        const auto [tenant, project] = owner();
        NewInstance request{.name = name(),
                            .image_id = image(),
                            .primary_subnet_id = draw_.pick(made_.subnets),
                            .cpu = 1,
                            .memory_bytes = GIB};
        if (auto made = instances.create_instance_as(tenant, project, std::move(request), {})) {
          made_.instances.push_back(made->instance.id);
          for (const Disk& disk : made->disks) made_.disks.push_back(disk.id);
        }
        break;
      }
      case 1:
        (void)instances.delete_instance(draw_.pick(made_.instances), draw_.coin());
        break;
      case 2: {
        const Uuid instance = draw_.pick(made_.instances);
        (void)instances.set_instance_host_cn(instance,
                                             draw_.coin() ? std::optional(node()) : std::nullopt);
        break;
      }
      default: {
        const Uuid instance = draw_.pick(made_.instances);
        (void)instances.reshape_instance(instance, 1 + draw_.below(3), GIB * (1 + draw_.below(2)));
        break;
      }
    }
  }

  void step_disk() {
    const Uuid disk = draw_.pick(made_.disks);
    const uint64_t size = GIB * (1 + draw_.below(20));
    if (draw_.coin()) {
      (void)store_.disks().resize_disk(disk, size);
    } else {
      (void)store_.disks().grow_clone_boot_disk(disk, size);
    }
  }

  /// The steps of an object-storage deployment: its records, members, rolling update,
  /// replacement, retry and scale-down, each met in any order.
  void step_dorvad() {
    auto& s = store_.dorvad();
    const Uuid id = draw_.pick(made_.dorvad);
    const Time now = clock_.now();
    switch (draw_.below(20)) {
      case 0: {
        NewDorvadDeployment request{.plan_version = 2,
                                    .name = name(),
                                    .replication = 1,
                                    .image_uuid = pooled(121),
                                    .s3_endpoint = "https://s3.example",
                                    .control_network = {.nic_tag = "admin"}};
        for (uint32_t n = 1, count = node_id(); n <= count; ++n) {
          request.nodes.push_back(dorvad_member(n));
        }
        if (auto made = s.create_dorvad_deployment(std::move(request), {}, "hash-1"))
          made_.dorvad.push_back(made->id);
        break;
      }
      case 1: {
        const auto state = DORVAD_STATES[draw_.below(DORVAD_STATES.size())];
        (void)s.update_dorvad_deployment_state(
            id, state, draw_.coin() ? std::optional<std::string>("r") : std::nullopt, now);
        break;
      }
      case 2:
        (void)s.update_dorvad_deployment_node(id, node_id(), zone(), operation(), now);
        break;
      case 3:
        (void)s.append_dorvad_deployment_node(id, dorvad_member(1 + draw_.below(5)), now);
        break;
      case 4:
        (void)s.remove_dorvad_deployment_node(id, node_id(), now);
        break;
      case 5: {
        const DorvadUpdateCandidate candidate{.image_uuid = pooled(121 + draw_.below(2)),
                                              .image_stamp = "new",
                                              .data_format = {2, 1}};
        (void)s.begin_dorvad_update(id, candidate, now);
        break;
      }
      case 6: {
        const uint32_t n = node_id();
        DorvadZoneInspection inspection{
            .zone_uuid = zone(),
            .current_image_uuid = pooled(121 + draw_.below(2)),
            .on_disk_version = 1 + static_cast<uint32_t>(draw_.below(2)),
            .data_dataset_guid = draw_.coin() ? "g1" : "g2"};
        (void)s.record_dorvad_update_preflight(id, n, operation(), std::move(inspection), now);
        break;
      }
      case 7:
        (void)s.begin_dorvad_update_node(id, node_id(), operation(), now);
        break;
      case 8: {
        const uint32_t n = node_id();
        DorvadZoneReprovisionResult result{
            .zone_uuid = zone(),
            .image_uuid = pooled(121 + draw_.below(2)),
            .on_disk_version = 1 + static_cast<uint32_t>(draw_.below(2)),
            .data_dataset_guid = draw_.coin() ? "g1" : "g2"};
        (void)s.complete_dorvad_update_node(id, n, std::move(result), now);
        break;
      }
      case 9:
        (void)s.complete_dorvad_update(id, now);
        break;
      case 10:
        (void)s.fail_dorvad_update(id, "r", now);
        break;
      case 11: {
        const auto replacement = dorvad_member(5);
        (void)s.begin_dorvad_replacement(id,
                                         {.retiring_node_id = node_id(),
                                          .replacement_node_id = replacement.node_id,
                                          .replacement_cn_uuid = replacement.cn_uuid,
                                          .replacement_rack = replacement.rack,
                                          .replacement_control_ip = replacement.control_ip,
                                          .replacement_peer_ip = replacement.peer_ip},
                                         now);
        break;
      }
      case 12:
        (void)s.update_dorvad_replacement_progress(id, zone(), operation(), draw_.coin(), now);
        break;
      case 13:
        if (draw_.coin()) {
          (void)s.complete_dorvad_replacement(id, now);
        } else {
          (void)s.abort_dorvad_replacement(id, now);
        }
        break;
      case 14: {
        std::vector<std::pair<uint32_t, Uuid>> identities;
        for (uint32_t n = 1, count = node_id(); n <= count; ++n) identities.emplace_back(n, zone());
        (void)s.prepare_dorvad_deployment_retry(id, std::move(identities), now);
        break;
      }
      case 15:
        (void)s.unwind_dorvad_growth(id, node_id(), zone(), now);
        break;
      case 16:
        (void)s.set_dorvad_deployment_cluster(id, draw_.pick(made_.clusters), now);
        break;
      case 17:
        (void)s.delete_dorvad_deployment(id);
        break;
      case 18:
        (void)s.update_dorvad_deployment_replication(id, 1 + draw_.below(3), now);
        break;
      default:
        step_scale_down(id, now);
        break;
    }
  }

  /// A scale-down that retires the last member, and the checkpoints of one, in any order.
  void step_scale_down(const Uuid& id, Time now) {
    auto& s = store_.dorvad();
    const auto found = s.get_dorvad_deployment(id);
    if (!found || found->nodes.empty()) return;
    const DorvadDeployment& d = *found;
    std::vector<uint32_t> survivors;
    for (size_t at = 0; at + 1 < d.nodes.size(); ++at) survivors.push_back(d.nodes[at].node_id);
    const uint32_t observer = d.nodes.front().node_id;
    using U = DorvadScaleDownUpdate;
    switch (draw_.below(14)) {
      case 0: {
        DorvadTopologySnapshot target{.replication = d.replication};
        target.nodes.assign(d.nodes.begin(), d.nodes.end() - 1);
        if (auto planned = DorvadReconfigurationProgress::plan_scale_down(d, operation(), "hash-2",
                                                                          target, now)) {
          (void)s.begin_dorvad_reconfiguration(id, d.plan_hash, *std::move(planned), now);
        }
        return;
      }
      case 1:
        (void)s.fail_dorvad_reconfiguration(id, operation(), std::nullopt, "r", now);
        return;
      case 2:
        (void)s.resume_dorvad_reconfiguration(id, "hash-2", operation(), now);
        return;
      case 3:
        (void)s.commit_dorvad_reconfiguration(id, operation(), now);
        return;
      default:
        break;
    }
    const U checkpoints[] = {
        U::CapacityAccepted{{.observer_node_id = observer, .replication_factor = d.replication}},
        U::ReplicationConverged{},
        U::DrainConverged{survivors},
        U::EvacuationProven{{.audit_id = pooled(43),
                             .observer_node_id = observer,
                             .node_id = d.nodes.back().node_id,
                             .replication_factor = d.replication}},
        U::WriteFenced{},
        U::IrreversibleBoundaryCrossed{},
        U::MembershipRemoved{survivors},
        U::ReducedClusterHealthy{},
        U::ZoneRetirementSubmitted{operation()},
        U::ZoneDestroyed{},
    };
    (void)s.advance_dorvad_scale_down(id, operation(),
                                      checkpoints[draw_.below(std::size(checkpoints))], now);
  }

  void step_objects() {
    auto& s = store_.object_storage();
    switch (draw_.below(5)) {
      case 0: {
        NewStorageCluster request{
            .name = name(),
            .surface = draw_.coin() ? StorageClusterSurface::S3 : StorageClusterSurface::Fs,
            .endpoint = "https://10.9.0.1:7400",
            .admin_token = Secret("token")};
        if (auto made = s.create_storage_cluster(std::move(request)))
          made_.clusters.push_back(made->shown.id);
        break;
      }
      case 1:
        (void)s.delete_storage_cluster(draw_.pick(made_.clusters));
        break;
      case 2:
        (void)s.set_tenant_storage_binding(draw_.pick(made_.tenants), pooled(130),
                                           draw_.pick(made_.clusters));
        break;
      case 3:
        (void)s.clear_tenant_storage_binding(draw_.pick(made_.tenants));
        break;
      default:
        (void)s.update_storage_cluster_status(draw_.pick(made_.clusters),
                                              StorageClusterStatus::Healthy, clock_.now());
        break;
    }
  }

  Uuid dorvafs() { return pooled(70 + draw_.below(3)); }
  Uuid filesystem() { return pooled(80 + draw_.below(4)); }
  Uuid attachment() { return pooled(90 + draw_.below(4)); }

  /// The file-storage deployments, the filesystems on them and their attachments.
  void step_files() {
    auto& s = store_.file_storage();
    const Time now = clock_.now();
    switch (draw_.below(12)) {
      case 0:
        (void)s.create_dorvafs_deployment(
            {.id = dorvafs(),
             .name = name(),
             .state = DORVAFS_STATES[draw_.below(DORVAFS_STATES.size())]});
        break;
      case 1: {
        DorvafsDeploymentChange change =
            DorvafsDeploymentChange::State{DORVAFS_STATES[draw_.below(DORVAFS_STATES.size())]};
        if (draw_.coin())
          change = DorvafsDeploymentChange::DestroyBegin{.operation_id = operation()};
        (void)s.update_dorvafs_deployment(dorvafs(), std::move(change), now);
        break;
      }
      case 2:
        (void)s.delete_dorvafs_deployment(dorvafs());
        break;
      case 3:
        (void)s.retire_dorvafs_deployment(dorvafs(), operation());
        break;
      case 4: {
        const auto [tenant, project] = owner();
        (void)s.create_filesystem({.id = filesystem(),
                                   .name = name(),
                                   .tenant_id = tenant,
                                   .project_id = project,
                                   .deployment_id = dorvafs(),
                                   .size_bytes = GIB * (1 + draw_.below(4)),
                                   .state = FILESYSTEM_STATES[draw_.below(2)],
                                   .operation_id = operation(),
                                   .created_at = now,
                                   .updated_at = now});
        break;
      }
      case 5:
        (void)s.update_filesystem(filesystem(), filesystem_change(), now);
        break;
      case 6:
        (void)s.delete_filesystem(filesystem());
        break;
      case 7: {
        const auto [tenant, project] = owner();
        (void)s.create_filesystem_attachment({.id = attachment(),
                                              .filesystem_id = filesystem(),
                                              .tenant_id = tenant,
                                              .project_id = project,
                                              .instance_id = draw_.pick(made_.instances),
                                              .vpc_id = draw_.pick(made_.vpcs),
                                              .client_ipv4 = Ipv4Addr{0x0a000003},
                                              .operation_id = operation(),
                                              .created_at = now,
                                              .updated_at = now});
        break;
      }
      case 8: {
        FilesystemAttachmentChange change = FilesystemAttachmentChange::State{
            ATTACHMENT_STATES[draw_.below(ATTACHMENT_STATES.size())], std::nullopt};
        if (draw_.coin()) {
          change = FilesystemAttachmentChange::Begin{
              operation(), operation(), ATTACHMENT_STATES[draw_.below(ATTACHMENT_STATES.size())]};
        }
        (void)s.update_filesystem_attachment(attachment(), std::move(change), now);
        break;
      }
      case 9:
        (void)s.delete_filesystem_attachment(attachment());
        break;
      case 10:
        (void)s.grant_filesystem_attachment(attachment(), operation(), now);
        break;
      default:
        (void)store_.edge().create_nas_gateway_set({.id = pooled(140 + draw_.below(2)),
                                                    .vpc_id = draw_.pick(made_.vpcs),
                                                    .state = NasGatewaySetState::Active,
                                                    .exports = {{filesystem(), 1}},
                                                    .next_export_id = 2});
        break;
    }
  }

  FilesystemChange filesystem_change() {
    using Change = FilesystemChange;
    switch (draw_.below(6)) {
      case 0:
        return Change::State{FILESYSTEM_STATES[draw_.below(FILESYSTEM_STATES.size())],
                             std::nullopt};
      case 1:
        return Change::Begin{operation(), operation(), FilesystemState::Deleting};
      case 2:
        return Change::BeginPurge{operation(), operation()};
      case 3:
        return Change::ResizeBegin{operation(), operation(), GIB * (1 + draw_.below(6))};
      case 4:
        return Change::ResizeCommit{operation()};
      default:
        return Change::ResizeAbort{operation(), "r"};
    }
  }

  void check() {
    store_.inspect([&](const Inner& inner) {
      const auto checked = inner.check();
      require(checked.has_value(), "every index matches its records",
              checked ? "" : checked.error().message());

      std::map<Uuid, uint64_t> projects, filesystems, filesystem_bytes;
      for (const auto& [id, project] : inner.tenancy->projects) ++projects[project.tenant_id];
      for (const auto& [id, filesystem] : inner.services->filesystems) {
        ++filesystems[filesystem.tenant_id];
        filesystem_bytes[filesystem.tenant_id] += charged_size(filesystem);
      }
      for (const auto& [id, tenant] : inner.tenancy->tenants) {
        const TenantUsage* usage = inner.ledger->tenant_usage.find(id);
        require(usage != nullptr && usage->totals.projects == projects[id],
                "a tenant's usage counts its projects", tenant.name);
        require(usage->totals.filesystems == filesystems[id] &&
                    usage->totals.filesystem_bytes == filesystem_bytes[id],
                "a tenant's usage counts its filesystems and their sizes", tenant.name);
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
