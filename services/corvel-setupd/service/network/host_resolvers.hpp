// The DNS servers that the running host uses today: those its links got by DHCP, then those of
// /etc/resolv.conf. Offered as defaults to the browser's network form.
#pragma once

#include <string>
#include <vector>

#include "corvel-setupd/service/install/runner.hpp"

namespace corvel::setupd::storage {

/// Each server once, in the order found. Never fails: a tool or file that fails adds nothing.
std::vector<std::string> host_resolvers(const Runner& runner);

}  // namespace corvel::setupd::storage
