/*
 * Runs fdbcli inside a FoundationDB zone on this host, without going through corveld. The exec
 * function finds the zone by alias, runs one command under a time limit and returns trimmed
 * output. The mutating entry point adds a warning, a confirmation and a scan for reported errors,
 * and the status entry point parses the JSON that comes back.
 */
#include "corveladm/fdb/break_glass.hpp"

#include <cstdlib>

#include "corvel-base/host_gate.hpp"
#include "corvel-base/text.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-cli-core/prompt.hpp"
#include "corvel-record/json.hpp"
#include "corveladm/session/zone_exec.hpp"
#include "corveld-quarn/backend/host.hpp"
#include "corveld-quarn/lifecycle/get.hpp"

namespace corveladm::commands {
namespace {

using namespace std::chrono_literals;

/// The text in double quotes, with its quotes, backslashes and control characters escaped.
std::string in_quotes(std::string_view text) {
  return record::to_json(std::string(text));
}

}  // namespace

Duration fdbcli_bound() {
  if (const char* own = std::getenv("CORVELADM_FDBCLI_TIMEOUT_SECS")) {
    char* end = nullptr;
    const auto seconds = std::strtoull(own, &end, 10);
    // The whole value must be a number above zero: "600" gives ten minutes, while "", "0" and
    // "90s" fall through to the default.
    if (*own && !*end && seconds > 0) return std::chrono::seconds(seconds);
  }
  return 15min;
}

Result<FdbcliOutput> fdb_break_glass_exec(std::string_view alias, const std::string& command,
                                          size_t max_output) {
  const auto gate = TRY(open_host());
  quarn::HostBackend here(gate);
  const auto zone = TRY(quarn::lookup_by_alias(here, alias).context("look up FDB zone"));
  if (!zone) return fail("no zone with alias {} on this host", in_quotes(alias));

  // zlogin hands its words to the zone's shell, so the command goes as one quoted word.
  const auto bound = fdbcli_bound();
  const auto run = TRY(
      zone_exec(Host::local(gate), *zone,
                {"/opt/fdb/bin/fdbcli", "-C", "/etc/fdb/fdb.cluster", "--exec", sh_escape(command)},
                std::nullopt, bound, max_output)
          .context("zlogin fdbcli {}", in_quotes(command)));
  // Tested before the exit status, so a command that was stopped is reported as a timeout along
  // with the limit it hit.
  if (run.timed_out)
    return fail("fdbcli {} in zone {} did not end within {}s and was stopped", in_quotes(command),
                *zone, std::chrono::duration_cast<std::chrono::seconds>(bound).count());
  if (!run.status.success())
    return fail("fdbcli {} in zone {} exited {}: {}", in_quotes(command), *zone,
                run.status.to_string(), stderr_tail(run));
  return FdbcliOutput{.out = std::string(trim(run.out)), .err = std::string(trim(run.err))};
}

// Looks for a line that starts with the marker after any indentation, on either stream. "  ERROR:
// x" counts, but "no ERROR: here" does not.
bool reports_error(std::string_view out, std::string_view err) {
  for (const auto text : {out, err})
    for (const auto line : split(text, "\n"))
      if (trim_start(trim_end(line, '\r')).starts_with("ERROR:")) return true;
  return false;
}

Result<> fdb_break_glass_mutate(std::string_view alias, const std::string& command, bool yes) {
  println("BREAK-GLASS: will run fdbcli {} in zone {}, bypassing corveld.", in_quotes(command),
          in_quotes(alias));
  if (!yes && !TRY(prompt_yes_no("Proceed?", "--yes").context("read confirmation"))) {
    println("aborted");
    // Declining is a success: nothing has been run and the caller sees no error.
    return {};
  }
  const auto hint = fmt::format("verify with: corveladm fdb status --break-glass --zone {}", alias);
  auto run = fdb_break_glass_exec(alias, command);
  if (!run) {
    // The hint is printed on failure too, because a command that timed out or exited badly may
    // still have changed the cluster.
    println("{}", hint);
    return run.error();
  }
  // fdbcli's own words, which may run over several lines.
  if (!run->out.empty()) print_lines(run->out + "\n");
  if (!run->err.empty())
    for (const auto line : split(run->err, "\n")) eprintln("{}", line);
  println("{}", hint);
  // A non-zero exit has already returned above, so this catches commands that exit with success
  // yet print an error.
  if (reports_error(run->out, run->err))
    return fail(
        "fdbcli {} in zone {} reported an error; run `corveladm fdb status --break-glass --zone "
        "{}` before you retry or undo",
        in_quotes(command), in_quotes(alias), alias);
  return {};
}

Result<store::FdbClusterStatus> fdb_status_break_glass(std::string_view alias) {
  // Passes its own output limit, since a document cut short could not be parsed.
  const auto run = TRY(fdb_break_glass_exec(alias, "status json", DOCUMENT_LIMIT));
  return store::FdbClusterStatus::from_status_json(run.out).context("parse fdbcli status json");
}

}  // namespace corveladm::commands
