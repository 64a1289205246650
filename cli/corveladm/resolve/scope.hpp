// Where a name is looked for, and the phrase that says so when it is not found.
#pragma once

#include "corveladm/names.hpp"

namespace corveladm {

/// For the kinds that belong to no one: silos, CNs, images.
struct NoScope {
  std::string label() const { return {}; }
};

/// One silo, or any.
struct SiloScope {
  std::optional<Uuid> silo;

  std::string label() const;
};

/// The fleet, one tenant, or one project of a tenant. A project comes only with its tenant.
struct ProjectScope {
  std::optional<Uuid> tenant;
  std::optional<Uuid> project;

  std::string label() const;
};

/// One project, with the tenant that owns it.
struct ProjectIds {
  Uuid tenant;
  Uuid project;

  operator ProjectScope() const { return {tenant, project}; }
};

/// The first of CN, image and tenant that is given decides which listing is searched.
struct InstanceScope {
  std::optional<Uuid> tenant;
  std::optional<Uuid> project;
  std::optional<Uuid> cn;
  std::optional<Uuid> image;

  std::string label() const;
};

}  // namespace corveladm
