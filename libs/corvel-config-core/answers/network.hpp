// The sections of a datacenter definition that hold addresses.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-record/described.hpp"

namespace corvel::config {

/// The one reserved network name.
inline constexpr std::string_view ADMIN_NETWORK = "admin";

/// The console's name when the answers give neither a name nor a LAN address. It enters the plan
/// hash.
inline constexpr std::string_view DEFAULT_CONSOLE_NAME = "corvel.local";

/// The first and the last address, both included, as written.
using Range = std::array<std::string, 2>;

struct Network {
  std::optional<std::string> cidr;
  bool host_private = false;
  std::optional<uint16_t> vlan;
  std::optional<std::string> gateway;
  std::optional<uint32_t> mtu;
  std::optional<Range> infra_range;
  std::optional<Range> cn_range;
  std::optional<Range> join_dhcp_range;
  std::optional<Range> provisionable;
  std::vector<std::string> reserved;
  CORVEL_DESCRIBED;
};

struct LanPolicy {
  std::optional<std::string> cidr;
  std::optional<std::string> gateway;
  std::optional<std::string> host;
  std::optional<std::string> console;
  CORVEL_DESCRIBED;
};

struct ConsolePolicy {
  std::optional<std::string> name;
  CORVEL_DESCRIBED;
};

struct Rendezvous {
  std::optional<std::string> admin_vip;
  std::optional<std::string> dns;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::config
