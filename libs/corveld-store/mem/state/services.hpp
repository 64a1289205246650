// The stored state of external IPs, filesystems, NAS gateways and load balancers. Each field
// belongs to the operations that read or write it.
#pragma once

#include "corvel-base/uuid.hpp"
#include "corveld-store/mem/core/hash.hpp"
#include "corveld-store/mem/core/table.hpp"
#include "corveld-store/services/filesystem.hpp"
#include "corveld-store/services/filesystem_attachment.hpp"
#include "corveld-store/services/load_balancer.hpp"
#include "corveld-store/services/nas_gateway.hpp"

namespace corvel::store::mem {

struct LoadBalancers : PagedTable<LoadBalancer> {
  using Table::Table;
  Many<Uuid> load_balancers_by_subnet{[](const LoadBalancer& b) { return b.subnet_id; }};
  CORVEL_TABLE_INDEXES(load_balancers_by_subnet)
};

struct NasGatewaySets : PagedTable<NasGatewaySet> {
  using Table::Table;
  Many<Uuid> nas_gateway_sets_by_vpc{[](const NasGatewaySet& s) { return s.vpc_id; }};
  CORVEL_TABLE_INDEXES(nas_gateway_sets_by_vpc)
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
        filesystems(seeds),
        filesystem_attachments(seeds) {}

  LoadBalancers load_balancers;
  NasGatewaySets nas_gateway_set;

  Filesystems filesystems;
  FilesystemAttachments filesystem_attachments;

  bool operator==(const ServicesArea&) const = default;
  CORVEL_AREA_TABLES(load_balancers, nas_gateway_set, filesystems, filesystem_attachments)
};

}  // namespace corvel::store::mem
