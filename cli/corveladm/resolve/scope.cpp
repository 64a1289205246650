/*
 * Words each search scope as the phrase that goes to pick along with the candidates.
 */
#include "corveladm/resolve/scope.hpp"

#include "corvel-cli-core/format.hpp"

namespace corveladm {

std::string SiloScope::label() const {
  return silo ? "in silo " + short_id(*silo) : "in any silo";
}

std::string ProjectScope::label() const {
  if (!tenant) return "in the fleet";
  if (!project) return fmt::format("in tenant {}", short_id(*tenant));
  return fmt::format("in project {}/{}", short_id(*tenant), short_id(*project));
}

std::string InstanceScope::label() const {
  // The CN is tested before the image, the same order in which instance_candidates chooses its
  // listing.
  if (cn) return fmt::format("on CN {}", short_id(*cn));
  if (image) return fmt::format("from image {}", short_id(*image));
  return ProjectScope{tenant, project}.label();
}

}  // namespace corveladm
