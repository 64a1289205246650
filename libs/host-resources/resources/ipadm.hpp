// A static address object, such as corvel0/v4 with 10.0.0.2/24. Only its existence is compared:
// an object of that name with another address counts as there.
#pragma once

#include <memory>
#include <string>

#include "host-resources/resource.hpp"

namespace host_resources::resources {

using change::ChangeSet;
using corvel::Result;

class Ipadm {
 public:
  virtual ~Ipadm() = default;
  /// Never fails: a tool that cannot start says no.
  virtual Result<bool> addr_exists(std::string_view addrobj) const = 0;
  virtual Result<> addr_create(std::string_view addrobj, std::string_view cidr) const = 0;
  virtual Result<> addr_delete(std::string_view addrobj) const = 0;
};

class AddrResource : public resource::Resource {
 public:
  AddrResource(std::string addrobj, std::string cidr, std::shared_ptr<const Ipadm> host)
      : addrobj(std::move(addrobj)), cidr(std::move(cidr)), host(std::move(host)) {}

  std::string addrobj;
  std::string cidr;
  std::shared_ptr<const Ipadm> host;

  std::string_view id() const override { return addrobj; }
  Result<std::vector<ChangeSet>> plan(bool teardown, bool apply,
                                      std::span<const ChangeSet> prior) const override;
};

}  // namespace host_resources::resources
