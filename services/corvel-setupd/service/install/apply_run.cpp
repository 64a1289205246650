/*
 * Carries an install from approved answers to its final report, on a detached thread. The
 * preparatory steps lead to a `corveladm` child that runs genesis; the first step to fail ends the
 * run as failed. After genesis, the outcome is announced, the state set, the callback told and the
 * completion marker written, and trouble there becomes log text rather than a failed install. The
 * event log ties it together: progress goes into it, and the failure note and the report's message
 * are drawn from it.
 */
#include "corvel-setupd/service/install/apply_run.hpp"

#include <cerrno>
#include <filesystem>
#include <limits>

#include <fcntl.h>

#include "corvel-base/descriptor.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-config-core/canonical/fingerprint.hpp"
#include "corvel-http/client.hpp"
#include "corvel-http/fetch.hpp"
#include "corvel-setupd/service/detached.hpp"
#include "corvel-setupd/service/install/genesis_group.hpp"
#include "corvel-setupd/service/install/handover.hpp"
#include "corvel-setupd/service/install/identity.hpp"
#include "corvel-setupd/service/install/issuer.hpp"
#include "corvel-setupd/service/storage/storage_phase.hpp"
#include "corvel-tls/client.hpp"

namespace corvel::setupd::apply {
namespace {

constexpr std::string_view CHILD_LABEL = "Install the control plane";

std::string text_of(const Path& path) {
  return from_utf8_lossy(path.native());
}

/// The child, in a process group of its own whose id the state directory keeps while it runs.
Result<> genesis(EventLog& log, const Runner& runner, const RunInputs& inputs) {
  const ApplyConfig& config = inputs.config;
  // Cancelled only by the callback below, when the group id could not be stored.
  const CancelToken unkept;
  Result<> kept;
  auto ran = runner.run_logged(log, CHILD_LABEL, text_of(config.corveladm),
                               child_arguments(config, inputs.accept_insecure_issuer), {}, unkept,
                               [&](int group) {
                                 // A genesis that a later run could not find must not run at all.
                                 kept = genesis_group::keep(config.state_dir, group);
                                 if (!kept) unkept.cancel();
                               });
  // Forgotten whether the child succeeded or not, and before either error can return, so no stale
  // id stays behind for a later run to act on.
  genesis_group::forget(config.state_dir);
  // Checked ahead of the child's own result: when the id could not be kept, the child was
  // cancelled for that reason, and its result would only show the consequence.
  TRY(std::move(kept));
  return ran;
}

Result<> storage_phase(const std::shared_ptr<EventLog>& log, const Runner& runner,
                       const RunInputs& inputs) {
  if (!inputs.host)
    return fail("this machine has no zones pool, and a resumed install cannot create one");
  // Set before any storage work and left set if a later line fails. The pointer is shared, so
  // other copies of the config see it too.
  inputs.config.storage_started->store(true);
  std::error_code code;
  // The link resolves to the path of the running program, which the storage phase receives as
  // `executable`.
  const Path executable = std::filesystem::read_symlink("/proc/self/exe", code);
  if (code) return Error::of(OsError{code.value()}).context("locate corvel-setupd");
  const storage::ResumeInputs resume{
      .executable = executable,
      .corveladm = inputs.config.corveladm,
      .channel = inputs.config.channel,
      .image_dir = inputs.config.image_dir,
      .admin_address = inputs.host->admin_address ? std::optional(inputs.host->admin_address->ip)
                                                  : std::nullopt};
  return storage::run(inputs.config.scratch_dir, inputs.config.state_dir, *log, resume,
                      *inputs.host, runner);
}

Result<> steps(const std::shared_ptr<EventLog>& log, const Runner& runner, const RunInputs& inputs,
               const clock_check::TimeSource& time) {
  const ApplyConfig& config = inputs.config;
  // Comes first, so that a genesis left over from an earlier run does not work beside this one. If
  // it cannot be ended, the run stops before the answers are touched.
  TRY(genesis_group::end_earlier(config.state_dir));
  // A run that starts from saved answers rewrites neither them nor the recorded acceptance of the
  // issuer.
  if (!inputs.saved_answers) {
    TRY(write_answers(config.answers_path(), inputs.answers));
    TRY(issuer::keep_acceptance(config.state_dir, inputs.accept_insecure_issuer));
    log->push(fmt::format("Approved answers saved to {}", config.answers_path().string()));
  }
  if (inputs.accept_insecure_issuer)
    log->push(
        "This install accepts an insecure sign-in (SSO) issuer (accept_insecure_issuer in "
        "corvel/unattended.json): SSO is served over plaintext HTTP and may not survive the "
        "install. Password sign-in is unaffected.");
  clock_check::sync(*log, inputs.answers, time);
  // With a pool already present, as on a retry after storage succeeded, the run goes straight to
  // genesis.
  if (!inputs.facts.pool) TRY(storage_phase(log, runner, inputs));
  return genesis(*log, runner, inputs);
}

// A file that is already gone counts as removed, so a repeated run stays quiet, and failing on one
// file does not keep the next from being tried.
void remove_session_files(EventLog& log, const ApplyConfig& config) {
  for (const Path& path : config.session_paths()) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
      log.push(
          fmt::format("warning: cannot remove {}: {}", path.string(), last_os_error().joined()));
  }
}

// Best effort: without a remembered callback nothing is sent, and a failed delivery is only
// logged, leaving the install's state as it was.
void report(EventLog& log, const Runner& runner, const RunInputs& inputs, bool failed) {
  const auto url = remembered_callback(inputs.config.state_dir);
  if (!url) return;
  const auto events = log.since(0).events;
  // The message is the newest log line, so callers must push their closing line first; after a
  // success that is normally "Installation complete."
  InstallReport body{.state = failed ? "failed" : "complete",
                     .insecure_issuer = inputs.accept_insecure_issuer,
                     .message = events.empty() ? std::string() : events.back().line};
  body.answers_fingerprint = config::answers_fingerprint(inputs.answers);
  if (inputs.facts.identity) body.server_uuid = inputs.facts.identity->server_uuid;
  if (!failed) {
    if (auto console = handover::corveld_console_url(runner)) body.console_url = console->url;
  }
  const auto warn = [&](const Error& error) {
    log.push(fmt::format("warning: {}", error.joined()));
  };
  // The callback gets the bounds of every fetch: 30 s to connect and for each wait.
  const http::Client client =
      tls::build_bounded_client({.timeout = seconds(30), .origin = http::LimitOrigin::Fixed});
  http::Request request{.method = http::Method::Post, .url = *url};
  request.set_json(report_json(body));
  const auto reply = client.send(std::move(request));
  if (!reply)
    return warn(reply.error().context(fmt::format("POST the install report to {}", *url)));
  // A reply can still be a refusal: 404 or 503 ends in a warning, while 204 counts as delivered.
  if (reply->status() >= 400 && reply->status() <= 599)
    return warn(Error(http::status_text(reply->status()))
                    .context(fmt::format("the callback at {} refused the install report", *url)));
  log.push(fmt::format("Reported the install's end to {}.", *url));
}

// The marker is written before the secrets are removed. In the other order, a failed write would
// leave an install that is still to be resumed without its session files.
void mark_complete(EventLog& log, const ApplyConfig& config) {
  const Path complete = config.complete_path();
  if (auto marked = write_atomic(complete, ""); !marked)
    return log.push(
        fmt::format("warning: cannot mark the install complete: {}",
                    marked.error().context(fmt::format("write {}", complete.string())).joined()));
  // The session's secrets stay for a resume, which the browser that paired goes on with.
  remove_session_files(log, config);
}

}  // namespace

std::vector<std::string> child_arguments(const ApplyConfig& config, bool accept_insecure_issuer) {
  // Each value joined to its flag, so that none can be read as a flag of its own.
  std::vector<std::string> args = {"setup", "apply", "--answers=" + text_of(config.answers_path()),
                                   "--yes"};
  // The image directory wins: with both set, only `--image-dir` is passed, and with neither, the
  // child gets no source flag.
  if (config.image_dir) {
    args.push_back("--image-dir=" + text_of(*config.image_dir));
  } else if (config.channel) {
    args.push_back("--channel=" + *config.channel);
  }
  if (accept_insecure_issuer) args.emplace_back("--insecure-issuer");
  return args;
}

void run(const std::shared_ptr<EventLog>& log, const Runner& runner, RunInputs inputs,
         const clock_check::TimeSource& time) {
  // No event lies at or past the largest offset, so this fetches just the position of the next
  // one. The failure note then looks at this run's lines and not at those of an earlier attempt in
  // the same log.
  const uint64_t first = log->since(std::numeric_limits<uint64_t>::max()).next_offset;
  if (const auto done = steps(log, runner, inputs, time); !done) {
    log->push(fmt::format("error: {}", done.error().joined()));
    std::vector<std::string> lines;
    for (auto& event : log->since(first).events) lines.push_back(std::move(event.line));
    // Pushed before the state turns to Failed and before the report, so a note, when there is one,
    // becomes the report's message.
    if (auto note = clock_check::failure_note(lines)) log->push(*note);
    log->set_state(InstallState::Failed);
    return report(*log, runner, inputs, true);
  }
  const bool kept = announce_completion(*log, inputs.config, runner);
  log->push("Installation complete.");
  log->set_state(InstallState::Complete);
  // Follows the state change, so a slow callback does not hold back the news that the install is
  // complete.
  report(*log, runner, inputs, false);
  // `complete` stops the resume program from starting the installer again, so it comes last, and
  // only once the credentials are kept: a run killed before it, or one that could not keep them,
  // is resumed, and repeats the handover and the report.
  if (kept) mark_complete(*log, inputs.config);
}

void start(std::shared_ptr<EventLog> log, Runner runner, RunInputs inputs) {
  auto started = start_detached("install", [log, runner, inputs = std::move(inputs)]() mutable {
    run(log, runner, std::move(inputs));
  });
  // Without a thread `run` never executes, so the failure has to be recorded here or the log would
  // never reach a final state.
  if (!started) {
    log->push(fmt::format("error: {}", started.error().joined()));
    log->set_state(InstallState::Failed);
  }
}

// Puts the program at `target` only if nothing is there. Identical bytes count as in place, so a
// repeated run writes nothing; a different file is reported as LeftAlone and not overwritten.
Result<CorveladmInstall> install_corveladm(const Path& source, const Path& target) {
  const auto bytes = TRY(read_file(source).context("read {}", source.string()));
  auto there = read_file_if_exists(target);
  // A missing target is not an error here: it arrives as an empty optional and leads on to the
  // write below.
  if (!there) return there.error().context(fmt::format("read {}", target.string()));
  if (*there) return **there == bytes ? CorveladmInstall::InPlace : CorveladmInstall::LeftAlone;
  const Path directory = target.parent_path();
  // A bare name such as "corveladm" has an empty parent path and is refused.
  if (directory.empty()) return fail("{} has no directory", target.string());
  TRY(make_directories(directory).context("create {}", directory.string()));
  // Under a umask of 077, mode 0755 would shrink to 0700 and other users could not run the
  // program.
  TRY(write_atomic(target, bytes, 0755, Umask::Ignored).context("write {}", target.string()));
  return CorveladmInstall::InPlace;
}

// Returns whether the credentials were kept, which decides if `run` may mark the install complete.
// Failing to place `corveladm` changes only the wording of the note.
bool announce_completion(EventLog& log, const ApplyConfig& config, const Runner& runner) {
  const Path credentials = config.state_dir / "credentials";
  const std::string target = config.installed_corveladm.string();
  const std::string source = config.corveladm.string();
  std::string note;
  if (const auto installed = install_corveladm(config.corveladm, config.installed_corveladm);
      !installed) {
    note = fmt::format(
        "corveladm could not be put at {} ({}); the one that installed this control plane is {}.",
        target, installed.error().joined(), source);
  } else if (*installed == CorveladmInstall::InPlace) {
    note = fmt::format("corveladm is at {}.", target);
  } else {
    note = fmt::format(
        "{} was already there and is not the corveladm this install ran with, so it was left as it "
        "is; the one that installed this control plane is {}.",
        target, source);
  }
  // The address is optional: without it the credentials are still collected, and the text says
  // that it was not reported.
  const auto console = handover::corveld_console_url(runner);
  const auto kept =
      handover::collect(credentials, console ? std::optional(console->url) : std::nullopt);
  std::string text;
  if (kept) {
    text = fmt::format(
        "Corvel is installed. Open the console at {}{}\nThe first administrator's credentials are "
        "shown on the installer page and kept, readable by root only, in {}.\n{}",
        console ? console->url : "(the control plane did not report it)",
        console && console->metadata_url
            ? "\nSign-in (SSO) is not available on this install because it declares no DNS; "
              "password sign-in works."
            : "",
        credentials.string(), note);
  } else {
    text = fmt::format("Corvel is installed, but its credentials could not be kept: {}\n{}",
                       kept.error().joined(), note);
  }
  log.push(text);
  // The same text is already in the log, so a console that cannot be opened or written is passed
  // over. Opening truncates a regular file, so this text replaces what it held.
  if (config.banner_to) {
    if (auto file = open_file(*config.banner_to, O_WRONLY | O_CREAT | O_TRUNC, 0644))
      (void)write_all(file->get(), fmt::format("\n{}\n\n", text));
  }
  return kept.has_value();
}

}  // namespace corvel::setupd::apply
