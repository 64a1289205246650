// Which instances a paged listing walks: those of a project, those made from an image, or those
// placed on a compute node.
#pragma once

#include "corvel-base/uuid.hpp"

namespace corvel::store {

struct InstanceListFilter {
  enum class By { Project, Image, Cn };
  By by = By::Project;
  Uuid id;

  static InstanceListFilter project(const Uuid& id) { return {By::Project, id}; }
  static InstanceListFilter image(const Uuid& id) { return {By::Image, id}; }
  static InstanceListFilter cn(const Uuid& id) { return {By::Cn, id}; }
};

}  // namespace corvel::store
