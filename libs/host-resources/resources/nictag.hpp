// NIC tags: an etherstub, local to the host, and a tag bound to a physical NIC. Only a tag's
// existence is compared, not its NIC or its MTU.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host-resources/resource.hpp"

namespace host_resources::resources {

using change::ChangeSet;
using corvel::Result;

class Zelnar {
 public:
  virtual ~Zelnar() = default;
  /// Whether a local-only tag of that name exists. Never fails: a tool that cannot start says no.
  virtual Result<bool> nictag_exists(std::string_view tag) const = 0;
  /// Whether any tag of that name exists, local or bound to a physical NIC; the local-only check
  /// never finds a physical tag, so a physical tag made by an earlier run would be made again.
  virtual Result<bool> any_nictag_exists(std::string_view tag) const = 0;
  /// A local-only tag: an etherstub.
  virtual Result<> nictag_add(std::string_view tag) const = 0;
  virtual Result<> nictag_add_phys(std::string_view tag, std::string_view nic,
                                   std::optional<uint32_t> mtu) const = 0;
  /// Forced.
  virtual Result<> nictag_delete(std::string_view tag) const = 0;
};

std::vector<std::string> nictag_add_phys_args(std::string_view tag, std::string_view nic,
                                              std::optional<uint32_t> mtu);

class EtherstubResource : public resource::Resource {
 public:
  EtherstubResource(std::string name, std::shared_ptr<const Zelnar> host)
      : name(std::move(name)), host(std::move(host)) {}

  std::string name;
  std::shared_ptr<const Zelnar> host;

  std::string_view id() const override { return name; }
  Result<std::vector<ChangeSet>> plan(bool teardown, bool apply,
                                      std::span<const ChangeSet> prior) const override;
};

class PhysNicTagResource : public resource::Resource {
 public:
  PhysNicTagResource(std::string tag, std::string nic, std::optional<uint32_t> mtu,
                     std::shared_ptr<const Zelnar> host)
      : tag(std::move(tag)), nic(std::move(nic)), mtu(mtu), host(std::move(host)) {}

  std::string tag;
  std::string nic;
  std::optional<uint32_t> mtu;
  std::shared_ptr<const Zelnar> host;

  std::string_view id() const override { return tag; }
  Result<std::vector<ChangeSet>> plan(bool teardown, bool apply,
                                      std::span<const ChangeSet> prior) const override;
};

}  // namespace host_resources::resources
