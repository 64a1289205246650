/*
 * Finds records that belong to the data center as a whole, and lists them in full. The Kind
 * constants take their candidates from listings that cover the fleet, except silo_image, which
 * asks for silo images only. The list functions return an error when a request fails, while the
 * functions that build label maps drop it, so a name that cannot be had does not stop the caller.
 */
#include "corveladm/resolve/fleet.hpp"

#include "corvel-admin-client/control.hpp"
#include "corvel-admin-client/hardware.hpp"
#include "corvel-admin-client/images.hpp"
#include "corvel-admin-client/storage-clusters.hpp"
#include "corvel-base/fan_out.hpp"

namespace corveladm::resolve {

constinit const Kind<admin::CnView, NoScope> cn{
    .noun = "CN",
    .read = [](const Client& client, Uuid id) { return client.cn_view().cn(id).send(); },
    .candidates = [](const Client& client, const NoScope&) { return all_cns(client); },
};

constinit const Kind<admin::Image, NoScope> image{
    .noun = "image",
    .read = [](const Client& client, Uuid id) { return client.image_view().image(id).send(); },
    .candidates =
        [](const Client& client, const NoScope&) {
          return client.system_image_list().limit(PAGE_SIZE).all_items(
              guarded("image", "list images"));
        },
};

// With read null, Kind looks for a full uuid among the candidates too, so an image of another
// owner is not found by its uuid. A read by id would return it wherever it lies.
constinit const Kind<admin::Image, SiloScope> silo_image{
    .noun = "image",
    .read = nullptr,
    .candidates =
        [](const Client& client, const SiloScope& scope) {
          return client.image_list()
              .scope(admin::ImageScopeSelector::Silo)
              .silo(scope.silo)
              .limit(PAGE_SIZE)
              .all_items(guarded("silo_image_list", "list images"));
        },
};

constinit const Kind<admin::InfraZone, NoScope> infra_zone{
    .noun = "infra zone",
    .read = [](const Client& client,
               Uuid id) { return client.infra_zone_view().zone_uuid(id).send(); },
    .candidates = [](const Client& client, const NoScope&) { return all_infra_zones(client); },
};

constinit const Kind<admin::StorageClusterView, NoScope> storage_cluster{
    .noun = "storage cluster",
    .read = [](const Client& client,
               Uuid id) { return client.storage_cluster_view().id(id).send(); },
    .candidates = [](const Client& client, const NoScope&) { return all_storage_clusters(client); },
};

Result<Uuid> operation_id(const Client& client, const Ref& ref) {
  return id_or_pick(ref, "operation", [&] {
    // A full uuid returns before this runs. Otherwise the walk gets its own cap of 50,000 in place
    // of the default that the other walks here use.
    const auto paging = guarded("operations", "list operations", MOST_OPERATIONS);
    return client.operation_list().limit(PAGE_SIZE).all_items(paging);
  });
}

Result<std::vector<admin::CnView>> all_cns(const Client& client,
                                           std::optional<admin::CnState> state) {
  return client.cn_list().limit(PAGE_SIZE).state(state).all_items(
      guarded("all_cns", "/v1/system/hardware/cns list"));
}

Result<std::vector<admin::InfraZone>> all_infra_zones(const Client& client,
                                                      std::optional<admin::InfraZoneKind> kind) {
  return client.infra_zone_list().kind(kind).all_items(
      guarded("all_infra_zones", "list infra zones"));
}

Result<std::vector<admin::StorageClusterView>> all_storage_clusters(const Client& client) {
  return client.storage_cluster_list().all_items(
      guarded("all_storage_clusters", "list storage clusters"));
}

std::optional<std::string> label_of(const std::map<Uuid, std::string>& labels,
                                    std::optional<Uuid> id) {
  // An absent id and an id with no known name give the same empty result. The check comes first
  // because at() throws on a missing key.
  if (!id || !labels.contains(*id)) return std::nullopt;
  return labels.at(*id);
}

Labels labels(const Client& client) {
  Labels found;
  // Each task writes only its own map, so the two need no lock, but both must have ended before
  // the result is returned.
  concurrently({[&] { found.images = all_images_by_id(client); },
                [&] { found.cns = all_cns_by_id(client); }})
      .ignore();
  return found;
}

std::map<Uuid, std::string> all_images_by_id(const Client& client) {
  std::map<Uuid, std::string> names;
  const auto remember = [&](std::vector<admin::Image>& page) {
    for (const auto& each : page) names[each.id] = fmt::format("{}@{}", each.name, each.version);
    return client::Walk::Continue;
  };
  // Names are stored page by page, so if a later page fails, those already read are kept.
  client.system_image_list()
      .limit(PAGE_SIZE)
      .each_page(remember, guarded("all_images_by_id", {}))
      .ignore();
  return names;
}

std::map<Uuid, std::string> all_cns_by_id(const Client& client) {
  std::map<Uuid, std::string> names;
  // Here all_cns gives either the whole list or an error, so a failure leaves the map empty.
  if (const auto cns = all_cns(client)) {
    for (const auto& each : *cns) names[each.server_uuid] = each.hostname;
  }
  return names;
}

}  // namespace corveladm::resolve
