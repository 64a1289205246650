// One command line on one compute node: over ssh, as root, under a deadline. Whatever goes wrong
// with the node is in its outcome, so that a run over many nodes goes on.
#pragma once

#include "corvel-base/address.hpp"
#include "corvel-record/described.hpp"
#include "corveladm/names.hpp"

namespace corveladm::commands {

struct ExecTarget {
  std::string hostname;
  Uuid server_uuid;
  Ipv4Addr admin_ip;
};

struct RemoteCommand {
  std::string line;  ///< For the node's shell.
  std::optional<std::string> input;
  std::vector<std::string> ssh_opts;  ///< Each is passed as `-o`, and wins over the built-in ones.
  uint64_t timeout_secs = 0;          ///< Covers connecting and running.
};

struct CnExecOutcome {
  Uuid server_uuid;
  std::string hostname;
  Ipv4Addr admin_ip;
  std::optional<int32_t> exit_code;  ///< Absent unless ssh ran and exited by itself.
  bool timed_out = false;
  std::optional<std::string> error;  ///< Why ssh could not be run, or was stopped.
  std::string out;
  std::string err;

  bool succeeded() const { return exit_code == 0; }
  CORVEL_DESCRIBED;
};

/// The most that is kept of what one node prints on each of its outputs. A node that prints more
/// on standard output is stopped, and its outcome says so; of standard error it keeps the end.
inline constexpr size_t CN_OUTPUT_LIMIT = 4 << 20;

/// Safe to call from many threads at once.
CnExecOutcome exec_one_cn(const ExecTarget& target, const RemoteCommand& command);

}  // namespace corveladm::commands
