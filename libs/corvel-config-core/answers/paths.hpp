// The places in an answers document from which the paths of findings start.
#pragma once

#include <string_view>

#include "corvel-config-core/finding.hpp"

namespace corvel::config {

inline Pointer datacenter_path() {
  return Pointer() / "datacenter";
}

inline Pointer network_path(std::string_view name) {
  return datacenter_path() / "networks" / name;
}

inline Pointer topology_path() {
  return datacenter_path() / "dorva" / "topology";
}

inline Pointer nodes_path() {
  return Pointer() / "nodes";
}

}  // namespace corvel::config
