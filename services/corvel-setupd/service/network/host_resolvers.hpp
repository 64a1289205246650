// The DNS servers that the running host uses today: those its links got by DHCP, then those of
// /etc/resolv.conf, offered as defaults to the browser's network form; and the two that the
// answers give the installed system.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-config-core/answers/answers.hpp"
#include "corvel-setupd/service/runner.hpp"

namespace corvel::setupd::storage {

/// Each server once, in the order found. Never fails: a tool or file that fails adds nothing.
std::vector<std::string> host_resolvers(const Runner& runner);

/// What follows "nameserver" on each line, repeats included.
std::vector<std::string> nameservers(std::string_view resolv_conf);

/// The first two servers, completed with 8.8.8.8 and then 8.8.4.4; not checked.
std::array<std::string, 2> two_resolvers(const std::vector<std::string>& servers);
std::array<std::string, 2> answers_resolvers(const config::Answers& answers);

}  // namespace corvel::setupd::storage
