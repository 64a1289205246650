/*
 * Turns file storage records into tables and, for a deployment, into a detailed field list.
 * Columns mostly read a field directly, but nested lists are reduced to a count or to one line of
 * text so that each record fits a single row. The detailed form expands a deployment's zones into
 * rows of their own.
 */
#include "corveladm/views/file_storage.hpp"

namespace corveladm::views {

using admin::DorvafsDeploymentView;
using admin::Filesystem;
using admin::NasGatewaySet;

// The table shows just how many zones there are, through a captureless lambda used as a template
// argument; dorvafs_deployment_show gives their details.
constexpr Column DORVAFS_DEPLOYMENT_COLUMNS[] = {
    column<&DorvafsDeploymentView::id, short_id>("shortid"),
    column<&DorvafsDeploymentView::id>("id"),
    column<&DorvafsDeploymentView::name>("name"),
    column<&DorvafsDeploymentView::state>("state"),
    column<[](const DorvafsDeploymentView& deployment) { return deployment.zones.size(); }>(
        "zones"),
    column<&DorvafsDeploymentView::storage_cluster_id, short_id>("cluster"),
    column<&DorvafsDeploymentView::region>("region"),
    column<&DorvafsDeploymentView::image_uuid>("image"),
    column<&DorvafsDeploymentView::created_at>("created"),
};
constinit const View<DorvafsDeploymentView> DORVAFS_DEPLOYMENT{
    {.default_list = "shortid,name,state,zones,cluster,created",
     .long_list = "id,name,state,zones,cluster,region,image,created",
     .default_sort = "name"},
    DORVAFS_DEPLOYMENT_COLUMNS,
};

Fields dorvafs_deployment_show(const DorvafsDeploymentView& deployment) {
  // Stays empty when no upgrade is recorded, so the `upgrade` row below is present either way.
  Cell upgrade;
  if (const auto& running = deployment.upgrade) {
    // Reads as "<state> <from> -> <to> (<operation>)". The images are shortened, but the operation
    // id is kept whole so that it can be looked up.
    upgrade =
        fmt::format("{} {} -> {} ({})", wire(running->state), short_id(running->from_image_uuid),
                    short_id(running->to_image_uuid), running->operation_id);
  }
  Fields fields = {
      {"id", deployment.id},
      {"name", deployment.name},
      {"state", deployment.state},
      {"reason", deployment.state_reason},
      {"region", deployment.region},
      {"image", deployment.image_uuid},
      {"upgrade", upgrade},
      {"control_nic_tag", deployment.control_network.nic_tag},
      {"storage_nic_tag", deployment.storage_network.nic_tag},
      {"storage_cluster", deployment.storage_cluster_id},
      {"created_at", deployment.created_at},
  };
  // The rows repeat the key `zone`, so code reading these fields must not treat keys as unique. A
  // deployment with two zones gives the eleven rows above and then two more, in the deployment's
  // own order.
  for (const auto& zone : deployment.zones) {
    fields.push_back({"zone", fmt::format("{} {} cn={} control={} storage={}", zone.alias,
                                          short_id(zone.zone_uuid), short_id(zone.cn_uuid),
                                          zone.control_ip, zone.storage_ip)});
  }
  return fields;
}

// Joining puts a space between entries and none at the ends, so one gateway gives one entry and an
// empty set gives an empty string.
std::string gateways(const NasGatewaySet& set) {
  std::vector<std::string> each;
  for (const auto& gateway : set.gateways) {
    each.push_back(fmt::format("{}:{}/{}", short_id(gateway.instance_id), wire(gateway.role),
                               wire(gateway.state)));
  }
  return fmt::format("{}", fmt::join(each, " "));
}

// Exports and grants appear as counts, whereas the gateways are spelled out with role and state,
// so a gateway's condition can be read from the table itself.
constexpr Column GATEWAY_SET_COLUMNS[] = {
    column<&NasGatewaySet::id, short_id>("shortid"),
    column<&NasGatewaySet::id>("id"),
    column<&NasGatewaySet::tenant_id, short_id>("tenant"),
    column<&NasGatewaySet::project_id, short_id>("project"),
    column<&NasGatewaySet::vpc_id, short_id>("vpc"),
    column<&NasGatewaySet::state>("state"),
    column<&NasGatewaySet::state_reason>("reason"),
    column<&NasGatewaySet::service_ipv4>("service"),
    column<&NasGatewaySet::generation>("generation"),
    column<&NasGatewaySet::takeover_epoch>("epoch"),
    column<[](const NasGatewaySet& set) { return set.exports.size(); }>("exports"),
    column<[](const NasGatewaySet& set) { return set.grants.size(); }>("grants"),
    column<gateways>("gateways"),
    column<&NasGatewaySet::updated_at>("updated"),
};
// The long list adds the project, the reason for the state, and the generation and epoch counters
// to what the short list shows.
constinit const View<NasGatewaySet> GATEWAY_SET{
    {.default_list = "shortid,tenant,vpc,state,service,exports,gateways",
     .long_list = "id,tenant,project,vpc,state,reason,service,generation,epoch,exports,grants,"
                  "gateways,updated",
     .default_sort = "vpc"},
    GATEWAY_SET_COLUMNS,
};

// The size has only a readable form here, so neither list gives the exact byte count. The volume
// id is shown unshortened.
constexpr Column FILESYSTEM_COLUMNS[] = {
    column<&Filesystem::id, short_id>("shortid"),
    column<&Filesystem::id>("id"),
    column<&Filesystem::name>("name"),
    column<&Filesystem::tenant_id, short_id>("tenant"),
    column<&Filesystem::project_id, short_id>("project"),
    column<&Filesystem::vpc_id, short_id>("vpc"),
    column<&Filesystem::volume_id>("volume"),
    column<&Filesystem::profile>("profile"),
    column<&Filesystem::size_bytes, human_bytes>("size"),
    column<&Filesystem::state>("state"),
    column<&Filesystem::created_at>("created"),
};
// The VPC, volume and profile appear in the long list alone.
constinit const View<Filesystem> FILESYSTEM{
    {.default_list = "shortid,name,tenant,project,size,state,created",
     .long_list = "id,name,tenant,project,vpc,volume,profile,size,state,created",
     .default_sort = "name"},
    FILESYSTEM_COLUMNS,
};

}  // namespace corveladm::views
