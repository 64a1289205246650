#include <mutex>

#include "corvel-base/fan_out.hpp"
#include "corvel-base/text.hpp"
#include "corveladm/commands/nodes/cn.hpp"
#include "corveladm/resolve/fleet.hpp"
#include "corveladm/session/exec_one.hpp"
#include "corveladm/session/zone_exec.hpp"

namespace corveladm::commands {
namespace {

struct CnExecArgs {
  std::vector<Ref> targets;
  bool all = false;
  std::optional<Path> script;
  size_t parallel = 0;
  uint64_t timeout = 0;
  std::vector<std::string> ssh_opts;
  std::vector<std::string> command;

  void declare(Args& a) {
    a.add(targets, "<CN>", "CNs to target, by hostname or server_uuid")
        .required_unless(all)
        .conflicts_with(all);
    a.add(all, "--all", "Target every approved CN that has a recorded admin IP");
    a.add(script, "--script <FILE>",
          "Push this local file to the CN (a private temp file under /var/tmp, removed afterwards) "
          "and execute it; anything after `--` becomes the script's arguments");
    a.add(parallel, "--parallel <PARALLEL>", "Maximum CNs contacted concurrently").defaults_to(8);
    a.add(timeout, "--timeout <TIMEOUT>",
          "Per-CN deadline in seconds, covering connection and execution; the ssh process is "
          "killed when it expires")
        .defaults_to(300);
    a.add(ssh_opts, "--ssh-opt <OPT>", "Extra ssh option, passed as `-o OPT`; repeatable");
    a.add(command, "<COMMAND>",
          "The command to run (interpreted by the remote shell, like ssh itself), or with --script "
          "the arguments handed to the script. Everything after `--`")
        .after_dashes();
  }
};

/// Stores its input in a private file, runs that with `arguments`, and removes it again.
std::string remote_script_command(const std::vector<std::string>& arguments) {
  std::string line =
      R"(t=$(mktemp /var/tmp/corveladm-exec.XXXXXX) && chmod 0700 "$t" && cat > "$t" && "$t")";
  for (const auto& argument : arguments) line += " " + sh_escape(argument);
  return line + R"(; rc=$?; rm -f "$t"; exit $rc)";
}

Result<RemoteCommand> remote_command(const CnExecArgs& args) {
  RemoteCommand remote{.ssh_opts = args.ssh_opts, .timeout_secs = args.timeout};
  if (args.script) {
    remote.input = TRY(read_file(*args.script).context("read script {}", *args.script));
    remote.line = remote_script_command(args.command);
  } else if (args.command.empty()) {
    return fail("nothing to run: give a command after `--`, or --script FILE");
  } else {
    remote.line = join(args.command, " ");
  }
  return remote;
}

Result<std::vector<ExecTarget>> resolve_exec_targets(const std::vector<admin::CnView>& cns,
                                                     const CnExecArgs& args) {
  std::vector<ExecTarget> targets;
  const auto add_once = [&](const admin::CnView& cn) {
    if (std::ranges::count(targets, cn.server_uuid, &ExecTarget::server_uuid) > 0) return;
    targets.push_back({cn.hostname, cn.server_uuid, *cn.admin_ip});
  };

  if (args.all) {
    for (const auto& cn : cns) {
      if (cn.state == admin::CnState::Approved && cn.admin_ip) add_once(cn);
    }
    if (targets.empty()) return fail("no approved CNs with a recorded admin IP");
  }

  for (const auto& name : args.targets) {
    const auto cn = TRY(pick(name, cns, resolve::cn.noun));
    if (!cn.admin_ip) {
      return fail("CN {} ({}) has no recorded admin IP to dial", cn.hostname, cn.server_uuid);
    }
    add_once(cn);
  }
  return targets;
}

std::string status_text(const CnExecOutcome& outcome, uint64_t timeout_secs) {
  if (outcome.timed_out) return fmt::format("TIMED OUT after {}s", timeout_secs);
  if (outcome.error) return fmt::format("ERROR: {}", *outcome.error);
  if (!outcome.exit_code) return "killed by signal";
  return outcome.succeeded() ? "ok" : fmt::format("exit {}", *outcome.exit_code);
}

std::string ended_line(const std::string& text) {
  return text.empty() || text.ends_with('\n') ? text : text + '\n';
}

void print_outcome(const CnExecOutcome& outcome, uint64_t timeout_secs) {
  println("=== {} [{}] {}", outcome.hostname, outcome.admin_ip, status_text(outcome, timeout_secs));
  print_raw(ended_line(outcome.out));
  eprint_raw(ended_line(outcome.err));
}

/// The outcomes by hostname. With `live`, each is also printed as soon as its node is done.
Result<std::vector<CnExecOutcome>> run_on_all(const std::vector<ExecTarget>& targets,
                                              const RemoteCommand& remote, size_t parallel,
                                              bool live) {
  std::mutex mutex;
  std::vector<CnExecOutcome> outcomes;
  const auto run_one_node = [&](size_t index) {
    auto outcome = exec_one_cn(targets[index], remote);

    const std::lock_guard lock(mutex);
    if (live) {
      print_outcome(outcome, remote.timeout_secs);
      // Printed, so no longer kept: many nodes never hold more than the ones still running.
      outcome.out = {};
      outcome.err = {};
    }
    outcomes.push_back(std::move(outcome));
  };
  for (auto& ending : run_bounded(targets.size(), std::max<size_t>(parallel, 1), run_one_node)) {
    TRY(std::move(ending).context("exec task panicked"));
  }

  std::ranges::stable_sort(outcomes, {}, &CnExecOutcome::hostname);
  return outcomes;
}

Result<> cn_exec(Context& ctx, const CnExecArgs& args) {
  const auto remote = TRY(remote_command(args));
  const auto cns = TRY(resolve::all_cns(TRY(ctx.client())));
  const auto targets = TRY(resolve_exec_targets(cns, args));
  const size_t count = targets.size();

  const bool table = TRY(ctx.output.is_table());
  if (table) println("fanning out to {} CN{}", count, count == 1 ? "" : "s");
  const auto outcomes = TRY(run_on_all(targets, remote, args.parallel, table));
  TRY(emit(ctx.output, outcomes));

  std::vector<std::string> failed;
  for (const auto& outcome : outcomes) {
    if (!outcome.succeeded()) failed.push_back(outcome.hostname);
  }
  if (!failed.empty()) {
    return fail("failed on {} of {} CNs: {}", failed.size(), count, join(failed, ", "));
  }
  if (table) println("{} of {} succeeded", count, count);
  return {};
}

}  // namespace

constinit const Command CN_EXEC = command<cn_exec>(
    "exec",
    "Run a command on CN global zones over SSH, fanning out in parallel (the kvq-fanrun "
    "successor). Targets are reached as root at their recorded admin IP; distribute your key first "
    "with the `cn.root_authorized_keys` setting. With --script, the local file is pushed to the CN "
    "and executed there, so a recovery script can be driven entirely from wherever corveladm runs");

}  // namespace corveladm::commands
