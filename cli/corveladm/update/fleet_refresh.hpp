// One script run on many compute nodes over ssh, a bounded number at a time, each node reported as
// soon as it is done.
#pragma once

#include <string>
#include <vector>

#include "corveladm/session/exec_one.hpp"

namespace corveladm::fleet_refresh {

inline constexpr size_t AT_ONCE = 8;
inline constexpr uint64_t NODE_TIMEOUT_SECS = 300;

struct Refreshed {
  /// The nodes whose script exited 0, in the order they finished.
  std::vector<Uuid> succeeded;
  /// "<hostname>: <reason>" for every other node, in the order they finished.
  std::vector<std::string> failures;
};

/// Runs `script` with the one word `argument` on every target and prints "  <host>: <last line>"
/// or "  <host>: FAILED <reason>" per node. A node's failure is in the result; the call never
/// fails.
Refreshed run_on_nodes(std::vector<commands::ExecTarget> targets, const std::string& script,
                       const std::string& argument);

/// The last line of `text` that holds more than white space, whole, without a closing carriage
/// return; empty when there is none.
std::string_view last_nonblank_line(std::string_view text);

}  // namespace corveladm::fleet_refresh
