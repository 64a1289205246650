/*
 * Binds the endpoints of an install to their handlers. Each handler begins with require_paired, so
 * an unpaired request gets no further. Those that need a plan load the facts and build it anew
 * with plan_reply, so approve compares the hash of a fresh plan with the one the client sent
 * before it starts anything. The state in `ctx.events` decides whether the preflight checks and
 * the result are given at all.
 */
#include "corvel-setupd/service/http/install_routes.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-config-core/schema.hpp"
#include "corvel-record/json.hpp"
#include "corvel-setupd/service/install/apply_run.hpp"
#include "corvel-setupd/service/install/handover.hpp"
#include "corvel-setupd/service/install/identity.hpp"
#include "corvel-setupd/service/install/machine_facts.hpp"
#include "corvel-setupd/service/install/plan_reply.hpp"
#include "corvel-setupd/service/network/host_resolvers.hpp"
#include "corvel-setupd/service/network/preflight.hpp"
#include "corvel-setupd/service/network/probes.hpp"
#include "corvel-setupd/service/start/start_apply.hpp"
#include "corvel-setupd/service/start/start_modes.hpp"
#include "corvel-setupd/service/storage/storage_inputs.hpp"

namespace corvel::setupd {
namespace {

using api::HttpError;
using api::Operation;

/// Warnings for the keys of the request's answers that no record names.
std::vector<config::Finding> skipped_answers_keys(std::string_view body) {
  // Works on the raw body. One that is not a JSON object gives no warnings here rather than an
  // error.
  const auto document = record::from_json(body);
  if (!document || !document->is_object()) return {};
  return config::unknown_fields((*document)["answers"]);
}

Result<config::Facts> facts(RequestContext& request) {
  TRY(require_paired(request));
  return load_facts(request.service);
}

Result<api::InstallDefaults> defaults(RequestContext& request) {
  TRY(require_paired(request));
  const Ctx& ctx = request.service;
  // Without a runner no host tool can be asked: the resolvers stay empty and network_defaults
  // below gets a null pointer, but the request is still answered.
  auto resolvers = ctx.runner ? storage::host_resolvers(*ctx.runner) : std::vector<std::string>{};
  const auto facts = TRY(load_facts(ctx));
  const Path& state_dir = ctx.apply_config.state_dir;
  return api::InstallDefaults{.resolvers = std::move(resolvers),
                              .assigned_server_uuid = assigned_server_uuid(state_dir),
                              .answers = ctx.media_answers,
                              .network = preflight::network_defaults(
                                  ctx.runner ? &*ctx.runner : nullptr, state_dir, facts)};
}

Result<api::PlanResponse> plan(RequestContext& request, api::PlanRequest body) {
  TRY(require_paired(request));
  const auto facts = TRY(load_facts(request.service));
  // Only this handler passes on the unknown keys; preflight_checks and approve pass an empty list.
  return plan_reply(request.service, body.answers, facts, false,
                    skipped_answers_keys(request.body));
}

Result<api::PreflightResponse> preflight_checks(RequestContext& request,
                                                api::PreflightRequest body) {
  TRY(require_paired(request));
  const Ctx& ctx = request.service;
  // Any state but AwaitingApproval gets the 409, Failed and Complete included.
  if (ctx.events->state() != InstallState::AwaitingApproval)
    return refused(409, "an install has already started");
  // Parsed only so that a bad address gets a 400 before any planning; preflight::run is given the
  // text as it was sent.
  if (auto mac = admin_nic::requested_mac(body.admin_nic_mac); !mac)
    return refused(400, mac.error().joined());
  const auto facts = TRY(load_facts(ctx));
  const auto reply = TRY(plan_reply(ctx, body.answers, facts, false, {}));
  // Comes after the plan, so an error in the facts or the answers is reported first even where
  // there is no runner.
  if (!ctx.runner) return Error("the host's tools cannot be run here");
  auto checks = preflight::run(*ctx.runner, {.answers = body.answers,
                                             .plan = reply.plan,
                                             .facts = facts,
                                             .admin_nic_mac = body.admin_nic_mac,
                                             .from_media = ctx.apply_config.image_dir.has_value()});
  // A single Fail blocks the install and no other status does. This is worked out before `checks`
  // is moved into the reply.
  const bool blocked = std::ranges::any_of(checks, [](const api::PreflightCheck& check) {
    return check.status == api::CheckStatus::Fail;
  });
  return api::PreflightResponse{.checks = std::move(checks), .blocked = blocked};
}

Result<api::StatusResponse> approve(RequestContext& request, api::ApplyRequest body) {
  TRY(require_paired(request));
  Ctx& ctx = request.service;
  auto facts = TRY(load_facts(ctx));
  const auto reply = TRY(plan_reply(ctx, body.answers, facts, false, {}));
  // If the client reviewed a plan with hash "a1" and the same answers now give "b2", it gets the
  // 409 and nothing is started.
  if (reply.plan_hash != body.plan_hash)
    return refused(409, "the plan changed since it was reviewed; review it again");
  // The answers, the facts and the root password are moved from here, so nothing after this call
  // may read them. The plan above had to be built first for the same reason.
  TRY(start_apply(ctx, std::move(body.answers), std::move(facts), reply,
                  {.admin_nic_mac = body.admin_nic_mac,
                   .root_password = {storage::RootPassword::Plain{std::move(body.root_password)}},
                   .channel = body.channel,
                   .reason = "Plan approved"}));
  return status_of(ctx);
}

Result<api::StatusResponse> apply_retry(RequestContext& request) {
  TRY(require_paired(request));
  Ctx& ctx = request.service;
  // Every error of start_saved becomes a 409 with its whole text, whatever its cause.
  if (auto started = start_saved(ctx, "Trying the install again.", InstallState::Failed); !started)
    return refused(409, started.error().joined());
  return status_of(ctx);
}

Result<api::InstallResult> install_result(RequestContext& request) {
  TRY(require_paired(request));
  const Ctx& ctx = request.service;
  if (ctx.events->state() != InstallState::Complete)
    return refused(409, "the install has not completed");
  const Runner* runner = ctx.runner ? &*ctx.runner : nullptr;
  // Without a runner, or when no console URL is found, handover::kept is called with no URL.
  const auto console = runner ? handover::corveld_console_url(*runner) : std::nullopt;
  auto reply = handover::kept(ctx.apply_config.state_dir / "credentials",
                              console ? std::optional(console->url) : std::nullopt);
  // The second URL is made from the first and the zone's addresses. If either is missing it stays
  // unset and the result is still returned.
  if (reply.console_url && runner) {
    if (const auto addresses = handover::console_zone_addresses(*runner))
      reply.console_address_url = handover::console_url_by_lease(*reply.console_url, *addresses);
  }
  return reply;
}

}  // namespace

// Asks facts_from again on each call and keeps nothing here between requests.
Result<config::Facts> load_facts(const Ctx& ctx) {
  auto loaded = server::facts_from(ctx.facts_path, ctx.apply_config.state_dir);
  if (!loaded) return refused(std::move(loaded.error()));
  return std::move(*loaded);
}

void bind_install_operations(Handlers& handlers) {
  // An operation left out of this chain is unbound, and Router::route then answers its path with
  // 404.
  handlers.on<Operation::Facts>(facts)
      .on<Operation::Defaults>(defaults)
      .on<Operation::Plan>(plan)
      .on<Operation::Preflight>(preflight_checks)
      .on<Operation::Apply>(approve)
      .on<Operation::ApplyRetry>(apply_retry)
      .on<Operation::Result>(install_result);
}

}  // namespace corvel::setupd
