/*
 * Works out the plan reply that an approval is judged by, and turns an accepted approval into a
 * running install. `plan_reply` marks a reply as blocked, and `start_apply` refuses a blocked one.
 * The state held by the event log is the gate: the checks that can refuse come before the move to
 * `Applying`, and nothing after it returns an error, so a refusal leaves the state as it was.
 */
#include "corvel-setupd/service/start/start_apply.hpp"

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-setupd/service/install/apply_run.hpp"
#include "corvel-setupd/service/install/identity.hpp"
#include "corvel-setupd/service/install/plan_reply.hpp"
#include "corvel-setupd/service/storage/host_inputs.hpp"
#include "corvel-setupd/service/storage/imported.hpp"
#include "corvel-setupd/service/storage/storage_inputs.hpp"

namespace corvel::setupd {
namespace {

using api::HttpError;

// A hashed password counts as empty when its hash text is empty; the hash itself is not examined.
bool is_empty(const storage::RootPassword& password) {
  if (const auto* plain = std::get_if<storage::RootPassword::Plain>(&password.form))
    return plain->password.expose().empty();
  return std::get<storage::RootPassword::Hashed>(password.form).hash.empty();
}

/// As the release channel names them: a letter or digit first, so that no name reads as an option.
bool is_channel_name(std::string_view name) {
  // Upper case is refused as well: `stable-2` passes, while `Stable`, `-stable` and a name of 33
  // bytes do not.
  return !name.empty() && name.size() <= 32 && name.front() != '-' &&
         all_bytes(name, [](char c) { return is_lower(c) || is_digit(c) || c == '-'; });
}

}  // namespace

Error refused(HttpError error) {
  return Error::of(std::move(error));
}

Error refused(int status, std::string message) {
  return refused(HttpError{.status = status, .external = message, .internal = message});
}

Result<> start_apply(Ctx& ctx, config::Answers answers, config::Facts facts,
                     const api::PlanResponse& reply, Approval approval) {
  // A copy, so that the channel of one approval does not change the service's own configuration.
  ApplyConfig config = ctx.apply_config;
  if (approval.channel) {
    if (!is_channel_name(*approval.channel))
      return refused(400,
                     fmt::format("{} is not a release channel name", quote(*approval.channel)));
    config.channel = approval.channel;
  }
  if (is_empty(approval.root_password)) return refused(400, "a root password is required");
  if (reply.blocked) return refused(400, "the plan has blocking findings");
  // This must follow the check for an empty password, because the password is moved out of the
  // approval here.
  auto host = storage::host_inputs(answers, reply.plan, facts, std::move(approval.root_password),
                                   approval.admin_nic_mac, assigned_server_uuid(config.state_dir));
  if (!host) return refused(400, host.error().joined());
  if (!ctx.runner) return Error("the host's tools cannot be run here");
  // An approval that finds the state already past `AwaitingApproval` gets the 409, and neither the
  // log nor `last_apply` is touched.
  if (!ctx.events->transition(InstallState::AwaitingApproval, InstallState::Applying))
    return refused(409, "an install has already started");
  ctx.events->push(fmt::format("{} (answers {}).", approval.reason, reply.answers_fingerprint));
  {
    // Stored before `config` is moved into the run. `start_saved` takes it from here, so a retry
    // in this process keeps the approved channel.
    const std::lock_guard lock(ctx.last_apply_mutex);
    ctx.last_apply = config;
  }
  apply::start(ctx.events, *ctx.runner,
               {.config = std::move(config),
                .answers = std::move(answers),
                .facts = std::move(facts),
                .host = std::move(*host),
                .accept_insecure_issuer = approval.accept_insecure_issuer});
  return {};
}

Result<api::PlanResponse> plan_reply(const Ctx& ctx, const config::Answers& answers,
                                     const config::Facts& facts, bool accept_insecure_issuer,
                                     const std::vector<config::Finding>& skipped_keys) {
  auto reply = server::plan_for(answers, facts, accept_insecure_issuer, ctx.bootparams,
                                ctx.installed, ctx.hiding_mode, skipped_keys);
  if (!reply) return refused(std::move(reply.error()));
  // The finding tells the client why, and the flag is what makes `start_apply` refuse the plan.
  if (auto refusal = storage::imported_refusal(facts, ctx.imported)) {
    reply->findings.push_back(std::move(*refusal));
    reply->blocked = true;
  }
  if (const auto volumes = storage::planned_volumes(reply->plan, facts, ctx.dump_estimate))
    reply->system_volumes =
        api::SystemVolumes{.swap_mib = volumes->swap_mib, .dump_mib = volumes->dump_mib};
  return std::move(*reply);
}

}  // namespace corvel::setupd
