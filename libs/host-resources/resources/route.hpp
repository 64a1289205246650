// A default route through one gateway, written as the routing table prints it: 10.0.0.01 is not
// 10.0.0.1.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host-resources/resource.hpp"

namespace host_resources::resources {

using change::ChangeSet;
using corvel::Result;

class Route {
 public:
  virtual ~Route() = default;
  /// Fails when the routing table cannot be read.
  virtual Result<bool> default_route_exists(std::string_view gateway) const = 0;
  virtual Result<> default_route_add(std::string_view gateway) const = 0;
  virtual Result<> default_route_delete(std::string_view gateway) const = 0;
};

/// The gateways of the "default" lines of `netstat -rn`, in order, repeats included.
std::vector<std::string> default_gateways(std::string_view listing);

class DefaultRouteResource : public resource::Resource {
 public:
  DefaultRouteResource(std::string gateway, std::shared_ptr<const Route> host)
      : gateway(std::move(gateway)), host(std::move(host)) {}

  std::string gateway;
  std::shared_ptr<const Route> host;

  std::string_view id() const override { return gateway; }
  Result<std::vector<ChangeSet>> plan(bool teardown, bool apply,
                                      std::span<const ChangeSet> prior) const override;
};

}  // namespace host_resources::resources
