// Data links: an LACP link aggregation over physical ports, and a VNIC over a link.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "corvel-base/clock.hpp"
#include "host-resources/resource.hpp"

namespace host_resources::resources {

using change::ChangeSet;
using corvel::Result;

/// Each reported port, and whether LACP has it in sync.
using PortSync = std::vector<std::pair<std::string, bool>>;

class Dladm {
 public:
  virtual ~Dladm() = default;
  /// Never fails: a tool that cannot start says no.
  virtual Result<bool> vnic_exists(std::string_view name) const = 0;
  virtual Result<> vnic_create(std::string_view name, std::string_view link) const = 0;
  /// Unplumbs the interface first, whatever becomes of that.
  virtual Result<> vnic_delete(std::string_view name) const = 0;
  virtual Result<bool> aggr_exists(std::string_view name) const = 0;
  virtual Result<> aggr_create(std::string_view name, std::string_view lacp_mode,
                               const std::vector<std::string>& ports) const = 0;
  virtual Result<> aggr_delete(std::string_view name) const = 0;
  virtual Result<PortSync> aggr_port_sync(std::string_view name) const = 0;
};

std::vector<std::string> aggr_create_args(std::string_view name, std::string_view lacp_mode,
                                          const std::vector<std::string>& ports);

/// "port:yes" lines; lines without a colon are skipped, anything but exactly "yes" is false.
PortSync parse_port_sync(std::string_view text);

class AggrResource : public resource::Resource {
 public:
  AggrResource(std::string name, std::string lacp_mode, std::vector<std::string> ports,
               std::shared_ptr<const Dladm> host, corvel::Clock* clock = nullptr)
      : name(std::move(name)),
        lacp_mode(std::move(lacp_mode)),
        ports(std::move(ports)),
        host(std::move(host)),
        clock(clock) {}

  std::string name;
  std::string lacp_mode;
  std::vector<std::string> ports;
  std::shared_ptr<const Dladm> host;
  /// The system clock unless a test steers it.
  corvel::Clock* clock;

  /// Waits until LACP reports every port in sync, looking every `interval`. A mode of exactly
  /// "off" has nothing to wait for.
  Result<> wait_for_sync(corvel::Duration timeout, corvel::Duration interval) const;

  std::string_view id() const override { return name; }
  Result<std::vector<ChangeSet>> plan(bool teardown, bool apply,
                                      std::span<const ChangeSet> prior) const override;
};

class VnicResource : public resource::Resource {
 public:
  VnicResource(std::string name, std::string link, std::shared_ptr<const Dladm> host)
      : name(std::move(name)), link(std::move(link)), host(std::move(host)) {}

  std::string name;
  std::string link;
  std::shared_ptr<const Dladm> host;

  std::string_view id() const override { return name; }
  Result<std::vector<ChangeSet>> plan(bool teardown, bool apply,
                                      std::span<const ChangeSet> prior) const override;
};

}  // namespace host_resources::resources
