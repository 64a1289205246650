// The stored state of external IPs, filesystems, NAS gateways and load balancers. Each field
// belongs to the operations that read or write it.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/mem/core/hash.hpp"
#include "corveld-store/mem/core/table.hpp"
#include "corveld-store/services/external_ip.hpp"
#include "corveld-store/services/filesystem.hpp"
#include "corveld-store/services/filesystem_attachment.hpp"
#include "corveld-store/services/load_balancer.hpp"
#include "corveld-store/services/nas_gateway.hpp"

namespace corvel::store::mem {

struct LoadBalancers : PagedTable<LoadBalancer> {
  using Table::Table;
  Many<Uuid> load_balancers_by_subnet{[](const LoadBalancer& b) { return b.subnet_id; }};
  Unique<std::pair<Uuid, std::string>> load_balancer_names{
      [](const LoadBalancer& b) { return std::pair{b.project_id, b.name}; },
      [](const LoadBalancer& b) {
        return conflict("A load balancer named \"{}\" already exists in this project.", b.name);
      }};
  Many<Uuid> load_balancers_by_project{[](const LoadBalancer& b) { return b.project_id; }};
  Many<Uuid> load_balancers_by_vpc{[](const LoadBalancer& b) { return b.vpc_id; }};
  CORVEL_TABLE_INDEXES(load_balancers_by_subnet, load_balancer_names, load_balancers_by_project,
                       load_balancers_by_vpc)
};

struct NasGatewaySets : PagedTable<NasGatewaySet> {
  using Table::Table;
  Many<Uuid> nas_gateway_sets_by_vpc{[](const NasGatewaySet& s) { return s.vpc_id; }};
  CORVEL_TABLE_INDEXES(nas_gateway_sets_by_vpc)
};

// External IPs: the names within their project are unique, byte for byte.
struct ExternalIps : PagedTable<ExternalIp> {
  using Table::Table;
  Unique<std::pair<Uuid, std::string>> external_ip_names{
      [](const ExternalIp& ip) { return std::pair{ip.project_id, ip.name}; },
      [](const ExternalIp& ip) { return Error::of(name_taken(ip.name)); }};
  Many<Uuid> external_ips_by_tenant{[](const ExternalIp& ip) { return ip.tenant_id; }};
  Many<Uuid> external_ips_by_project{[](const ExternalIp& ip) { return ip.project_id; }};
  CORVEL_TABLE_INDEXES(external_ip_names, external_ips_by_tenant, external_ips_by_project)
};

/// Filesystems by id, and the ids of each project's.
struct Filesystems : PagedTable<Filesystem> {
  using Table::Table;
  Many<Uuid> filesystems_by_project{[](const Filesystem& f) { return f.project_id; }};
  CORVEL_TABLE_INDEXES(filesystems_by_project)
};

/// Attachments by id, and the ids of each filesystem's.
struct FilesystemAttachments : PagedTable<FilesystemAttachment> {
  using Table::Table;
  Many<Uuid> attachments_by_filesystem{
      [](const FilesystemAttachment& a) { return a.filesystem_id; }};
  CORVEL_TABLE_INDEXES(attachments_by_filesystem)
};

struct ServicesArea {
  ServicesArea() = default;
  explicit ServicesArea(MapSeeds& seeds)
      : load_balancers(seeds),
        nas_gateway_set(seeds),
        external_ips(seeds),
        external_ip_index(seeds.map<decltype(external_ip_index)>()),
        silo_external_ip_policies(seeds),
        filesystems(seeds),
        filesystem_attachments(seeds) {}

  LoadBalancers load_balancers;
  NasGatewaySets nas_gateway_set;

  // External IPs of projects; the ids of those freed, which a create may not take again; the
  // usage event log in commit order; each silo's billing switches.
  ExternalIps external_ips;
  HashSet<Uuid> external_ip_index;
  std::vector<ExternalIpEvent> external_ip_events;
  Table<SiloExternalIpPolicy> silo_external_ip_policies;
  /// The storage addresses that NAS gateways hold, by scope and address: the holder.
  std::map<std::pair<Uuid, Ipv4Addr>, Uuid> nas_storage_ips;

  Filesystems filesystems;
  FilesystemAttachments filesystem_attachments;

  bool operator==(const ServicesArea&) const = default;
  CORVEL_AREA_TABLES(load_balancers, nas_gateway_set, external_ips, silo_external_ip_policies,
                     filesystems, filesystem_attachments)
};

}  // namespace corvel::store::mem
