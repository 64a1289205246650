// `/usbkey/config`: how the host brings up this node at boot, as shell assignments that bash
// sources. Its keys, their order and the forms of their values are a file format.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-config-core/plan/node.hpp"
#include "corvel-setupd/service/network/admin_nic.hpp"

namespace corvel::setupd::system_pool {

struct NodeConfigInputs {
  /// With its MACs canonical.
  const admin_nic::NicLink& admin;
  const std::array<std::string, 2>& resolvers;
  const std::string& hostname;
  const std::vector<std::string>& time_servers;
  const std::vector<admin_nic::NicTag>& tags;
  /// Absent: the admin link takes its address by DHCP.
  const config::PlannedAddress* address = nullptr;
};

/// Refuses a value that could not stand unquoted in the file: only ASCII letters, digits and
/// "-", ".", ":", "_" pass, and the empty text does not. `what` names the value in the message.
Result<> plain(std::string_view what, std::string_view value);

/// The whole file, or the first value that `plain` refuses.
Result<std::string> usbkey_config(const NodeConfigInputs& inputs);

}  // namespace corvel::setupd::system_pool
