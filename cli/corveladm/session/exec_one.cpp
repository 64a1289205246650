#include "corveladm/session/exec_one.hpp"

#include <algorithm>

#include "corvel-base/process.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/table.hpp"
#include "corveld-cn-platform/tool.hpp"

namespace corveladm::commands {

CORVEL_RECORD(CnExecOutcome, FIELD(server_uuid), FIELD(hostname), FIELD(admin_ip), FIELD(exit_code),
              FIELD(timed_out), FIELD(error), FIELD(out).named("stdout"),
              FIELD(err).named("stderr"));

namespace {

constexpr uint64_t LONGEST_CONNECT_SECS = 15;

std::vector<std::string> ssh_argv(const ExecTarget& target, const RemoteCommand& command) {
  // ssh keeps the first value that it is given for an option, so the caller's come first.
  auto options = command.ssh_opts;
  options.push_back("BatchMode=yes");
  options.push_back(
      fmt::format("ConnectTimeout={}", std::min(command.timeout_secs, LONGEST_CONNECT_SECS)));
  options.push_back("StrictHostKeyChecking=accept-new");

  std::vector<std::string> argv{"ssh"};
  for (const auto& option : options) argv.insert(argv.end(), {"-o", option});
  argv.insert(argv.end(), {fmt::format("root@{}", target.admin_ip), command.line});
  return argv;
}

}  // namespace

CnExecOutcome exec_one_cn(const ExecTarget& target, const RemoteCommand& command) {
  CnExecOutcome outcome{
      .server_uuid = target.server_uuid, .hostname = target.hostname, .admin_ip = target.admin_ip};

  const auto ssh = corvel::cn_platform::run_tool({.argv = ssh_argv(target, command),
                                                  .input = command.input,
                                                  .timeout = seconds(command.timeout_secs),
                                                  .max_kept = CN_OUTPUT_LIMIT});
  if (!ssh) {
    const bool started = ssh.error().find<WatchFailed>();
    outcome.error = started ? fmt::format("failed to run ssh: {}", ssh.error())
                            : fmt::format("failed to spawn ssh: {}", ssh.error());
  } else if (ssh->timed_out) {
    outcome.timed_out = true;
  } else if (ssh->overflowed) {
    // Its first bytes are kept: they may tell why it went on.
    outcome.error = fmt::format("printed more than {} bytes and was stopped", CN_OUTPUT_LIMIT);
    outcome.out = from_utf8_lossy(ssh->out);
    outcome.err = from_utf8_lossy(ssh->err);
  } else {
    outcome.exit_code = ssh->status.code;
    outcome.out = from_utf8_lossy(ssh->out);
    outcome.err = from_utf8_lossy(ssh->err);
  }
  return outcome;
}

}  // namespace corveladm::commands
