// `corvel-setupd netup`: brings up the static admin network that the install media's answers
// declare for this machine, or says why the machine is to take its address by DHCP. Its exit
// status is the outcome: 0 up (the address is printed), 3 no static address, 1 a failure.
//
// `bring_up` is also how the console dialogue (`net-ask`) brings up what was typed.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "corvel-args/command.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-config-core/answers/answers.hpp"
#include "corvel-config-core/facts/facts.hpp"
#include "corvel-config-core/plan/plan.hpp"
#include "host-resources/live/real_host.hpp"

namespace corvel::setupd::netup {

struct NetupArgs {
  std::filesystem::path answers;
  std::filesystem::path state_dir;
  std::optional<std::filesystem::path> facts;

  void declare(args::Args& a);
};

/// One link, by its name.
struct Link {
  std::string name;
  bool operator==(const Link&) const = default;
};

struct Aggregate {
  std::string name;
  /// "active", "passive" or "off".
  std::string lacp;
  /// The member links, in the order of the aggregation's MACs.
  std::vector<std::string> ports;
  bool operator==(const Aggregate&) const = default;
};

using AdminLink = std::variant<Link, Aggregate>;

struct StaticAdmin {
  /// Without its prefix length.
  std::string ip;
  uint8_t prefix_len = 0;
  std::optional<std::string> gateway;
  std::array<std::string, 2> resolvers;
  AdminLink link;
  bool operator==(const StaticAdmin&) const = default;
};

/// No static address to bring up, and why.
struct Dhcp {
  std::string reason;
  bool operator==(const Dhcp&) const = default;
};

using NetupDecision = std::variant<StaticAdmin, Dhcp>;

/// Reads its inputs alone. The resolvers come from the answers, not from the plan.
Result<NetupDecision> decide(const config::Answers& answers, const config::Plan& plan,
                             const config::Facts& facts);

/// Loads the answers and the facts, resolves the plan and decides. Only the state directory, and
/// the server UUID it may keep there, is written.
Result<NetupDecision> decision(const NetupArgs& args);

/// The aggregation (waiting up to `sync_limit` for its ports' LACP sync), the address, the default
/// route and /etc/resolv.conf, each made present when it is not. Nothing that succeeded is undone
/// when a later one fails. Resolvers that are not IP addresses are refused before anything changes.
Result<> bring_up(const std::shared_ptr<host_resources::resources::RealHost>& host,
                  const StaticAdmin& admin, Duration sync_limit);

/// The whole word: the exit status, with its one line printed.
int run(const NetupArgs& args);

}  // namespace corvel::setupd::netup

namespace corvel::setupd {

extern const args::Command NETUP;

}  // namespace corvel::setupd
