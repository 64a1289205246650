// What belongs to the data center as a whole: compute nodes, images, infra zones, storage clusters
// and operations.
#pragma once

#include <map>

#include "corvel-admin-client/types/hardware.hpp"
#include "corveladm/resolve/kind.hpp"

namespace corveladm::resolve {

extern const Kind<admin::CnView, NoScope> cn;
extern const Kind<admin::Image, NoScope> image;
/// Only the images that one silo owns: a full uuid of any other is not found.
extern const Kind<admin::Image, SiloScope> silo_image;
extern const Kind<admin::InfraZone, NoScope> infra_zone;
extern const Kind<admin::StorageClusterView, NoScope> storage_cluster;

/// The cap on a walk over the operations, of which a cluster keeps more than of anything else.
inline constexpr uint64_t MOST_OPERATIONS = 50'000;

/// A full uuid is taken on trust: the command's own request finds out whether it exists.
Result<Uuid> operation_id(const Client& client, const Ref& ref);

Result<std::vector<admin::CnView>> all_cns(const Client& client,
                                           std::optional<admin::CnState> state = {});
Result<std::vector<admin::InfraZone>> all_infra_zones(
    const Client& client, std::optional<admin::InfraZoneKind> kind = {});
Result<std::vector<admin::StorageClusterView>> all_storage_clusters(const Client& client);

/// Readable names for the ids in instance records. They are a courtesy: what cannot be listed is
/// simply missing.
struct Labels {
  std::map<Uuid, std::string> images;  ///< "name@version"
  std::map<Uuid, std::string> cns;     ///< The hostname.
};

std::optional<std::string> label_of(const std::map<Uuid, std::string>& labels,
                                    std::optional<Uuid> id);

Labels labels(const Client& client);
std::map<Uuid, std::string> all_images_by_id(const Client& client);
std::map<Uuid, std::string> all_cns_by_id(const Client& client);

}  // namespace corveladm::resolve
