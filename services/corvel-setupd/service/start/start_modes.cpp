/*
 * Starts an install without a browser, either from the install media's answers or from answers
 * saved by an earlier approval. The unattended way makes a plan and passes through `start_apply`
 * like other approvals. The saved way reads the answers back from the state directory and starts
 * the run directly, since they were approved before. In both, the event log's state must move to
 * `Applying` before a run begins.
 */
#include "corvel-setupd/service/start/start_modes.hpp"

#include "corvel-base/log.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-config-core/codes.hpp"
#include "corvel-setupd/service/console.hpp"
#include "corvel-setupd/service/install/apply_run.hpp"
#include "corvel-setupd/service/install/identity.hpp"
#include "corvel-setupd/service/install/issuer.hpp"
#include "corvel-setupd/service/install/machine_facts.hpp"
#include "corvel-setupd/service/install/media.hpp"
#include "corvel-setupd/service/start/start_apply.hpp"

namespace corvel::setupd {
namespace {

constexpr Logger LOG{"corvel_setupd"};

/// The text an API client would be told.
std::string public_message(const Error& error) {
  // An `HttpError` keeps separate texts for the client and the log, so its external one is chosen;
  // other errors give their whole chain of contexts.
  const auto* http = error.find<api::HttpError>();
  return http ? http->external : error.joined();
}

// There are three outcomes: an error says why the install was not started, an empty string means
// the reason is already on the console, and any other text announces the started install.
Result<std::string> unattended_install(Ctx& ctx, const Path& path) {
  const auto file = media::load_unattended(path);
  if (!file) return Error(file.error().joined());
  if (!ctx.installed.empty()) {
    cli::print_raw(fmt::format(
        "\nUnattended install not started: this machine is already installed.{}\n\n",
        file->adopt_existing_pool
            ? " Its \"adopt_existing_pool\" does not apply: the install media imports no pool, so "
              "it cannot install over one."
            : ""));
    return std::string();
  }
  if (!ctx.media_answers) return fail("there are no answers on the install media to approve");
  // Copied because `start_apply` takes its answers over, while the context keeps the media's own.
  config::Answers answers = *ctx.media_answers;
  auto facts = server::facts_from(ctx.facts_path, ctx.apply_config.state_dir);
  if (!facts) return Error(facts.error().external);
  // The earlier check used the pools found on the disks at start-up; this one judges by the facts
  // just gathered.
  if (const auto installed = storage::installed_under_media(*facts)) {
    cli::print_raw(fmt::format("\n{}\n\n", *installed));
    return std::string();
  }
  const auto reply =
      plan_reply(ctx, answers, *facts, file->accept_insecure_issuer, ctx.media_skipped_keys);
  if (!reply) return Error(public_message(reply.error()));
  // A value here is the reason against the approval; an empty result lets it through.
  if (const auto reason = media::approves(*file, *reply)) return Error(*reason);
  if (file->callback_url) {
    // Kept before the start, so that a failure to save it stops the install while nothing is
    // running yet.
    if (auto kept = remember_callback(ctx.apply_config.state_dir, *file->callback_url); !kept)
      return Error(kept.error().joined());
  }
  const bool accepted =
      issuer::accepts_insecure_issuer(answers, reply->plan, file->accept_insecure_issuer);
  std::optional<std::string> note;
  // The note repeats the first finding about the unnamed issuer, and only when its acceptance took
  // effect.
  if (accepted) {
    for (const auto& finding : reply->findings) {
      if (finding.code == config::codes::INSTALLER_SSO_ISSUER_UNNAMED.name) {
        note = finding.message;
        break;
      }
    }
  }
  // No channel or admin NIC is named, so the channel of the service's configuration stands.
  // `answers` and `facts` are moved from here on; `reply` is not, and is read again below.
  const auto started =
      start_apply(ctx, std::move(answers), std::move(*facts), *reply,
                  {.root_password = {storage::RootPassword::Hashed{file->root_password_hash}},
                   .accept_insecure_issuer = accepted,
                   .reason = "Approved unattended by corvel/unattended.json"});
  if (!started) return Error(public_message(started.error()));
  return console::unattended_started(reply->answers_fingerprint, note);
}

}  // namespace

void approve_unattended(Ctx& ctx, const Path& unattended) {
  const auto outcome = unattended_install(ctx, unattended);
  if (!outcome) {
    cli::print_raw(
        fmt::format("\nUnattended install not started: {}\nPair a browser to install.\n\n",
                    outcome.error().joined()));
  } else if (!outcome->empty()) {
    cli::print_raw(*outcome + "\n");
  }
}

Result<> resume(Ctx& ctx) {
  // The marker of a finished install is looked for first, so that a restart after completion does
  // not run the saved answers again.
  if (path_exists(ctx.apply_config.complete_path())) {
    ctx.events->set_state(InstallState::Complete);
    return {};
  }
  const auto resumed = start_saved(ctx, "Resuming the approved install after the storage restart.",
                                   InstallState::AwaitingApproval);
  // An approval that came in first has its run going: ending the process would end it too.
  if (!resumed && ctx.events->state() == InstallState::Applying) {
    LOG.warn("not resuming: {}; the install that is applying goes on", resumed.error().joined());
    return {};
  }
  return resumed;
}

// Answers, facts, pool and runner are checked before the state moves, so a refusal leaves the
// state at `from` and the log without a note.
Result<> start_saved(Ctx& ctx, std::string_view note, InstallState from) {
  const Path path = ctx.apply_config.answers_path();
  const auto text = read_file(path);
  if (!text) return fail("no approved answers at {}: {}", path.string(), text.error().joined());
  auto answers = config::answers_from_text(*text);
  if (!answers)
    return fail("parse the approved answers at {}: {}", path.string(), answers.error().joined());
  auto facts = server::facts_from(ctx.facts_path, ctx.apply_config.state_dir);
  if (!facts) return fail("gather facts: {}", facts.error().message());
  if (!facts->pool || ctx.apply_config.storage_started->load())
    return fail(
        "the install stopped before the machine restarted from its disks; restart it from the "
        "install media and start again");
  // `last_apply` is set once this process has accepted an approval. After a restart it is empty
  // and the service's own configuration is used. The lock covers just the copy.
  ApplyConfig config = [&] {
    const std::lock_guard lock(ctx.last_apply_mutex);
    return ctx.last_apply.value_or(ctx.apply_config);
  }();
  if (!ctx.runner) return fail("the host's tools cannot be run here");
  if (!ctx.events->transition(from, InstallState::Applying)) {
    if (ctx.events->state() == InstallState::Complete) return fail("the install has completed");
    return fail("the install is not stopped");
  }
  ctx.events->push(note);
  // There is no approval here to carry the choice, so it is read from the state directory, before
  // `config` is moved into the run.
  const bool accepted = issuer::acceptance_kept(config.state_dir);
  apply::start(ctx.events, *ctx.runner,
               {.config = std::move(config),
                .answers = std::move(*answers),
                .facts = std::move(*facts),
                .accept_insecure_issuer = accepted,
                .saved_answers = true});
  return {};
}

}  // namespace corvel::setupd
