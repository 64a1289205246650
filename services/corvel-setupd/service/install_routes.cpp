/*
 * Answers the requests for this machine's facts, the suggested defaults and the plan of an answers
 * document. Each handler first requires a paired client, then loads the facts, and passes any
 * failure up through TRY. Loading the facts and building the plan reply are public functions that
 * take the service context instead of a request, so other code can call them without one.
 */
#include "corvel-setupd/service/install_routes.hpp"

#include "corvel-config-core/schema.hpp"
#include "corvel-record/json.hpp"
#include "corvel-setupd/service/host_resolvers.hpp"
#include "corvel-setupd/service/identity.hpp"
#include "corvel-setupd/service/machine_facts.hpp"
#include "corvel-setupd/service/plan_reply.hpp"
#include "corvel-setupd/service/probes.hpp"
#include "corvel-setupd/service/storage_inputs.hpp"

namespace corvel::setupd {
namespace {

using api::HttpError;
using api::Operation;

// Wraps an HTTP error in the general Error type that every Result here carries.
Error refused(HttpError error) {
  return Error::of(std::move(error));
}

/// Warnings for the keys of the request's answers that no record names.
std::vector<config::Finding> skipped_answers_keys(std::string_view body) {
  // Works on the raw body, because the decoded answers no longer show which keys were skipped. A
  // body that does not parse or is no object gives no warnings here.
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
  // Without a command runner the host cannot be asked, so the resolver list is empty and the
  // network defaults get a null runner; the request still succeeds.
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
  // The false is accept_insecure_issuer: a plan asked for over this endpoint does not accept one.
  return plan_reply(request.service, body.answers, facts, false,
                    skipped_answers_keys(request.body));
}

}  // namespace

Result<config::Facts> load_facts(const Ctx& ctx) {
  auto loaded = server::facts_from(ctx.facts_path, ctx.apply_config.state_dir);
  if (!loaded) return refused(std::move(loaded.error()));
  return std::move(*loaded);
}

Result<api::PlanResponse> plan_reply(const Ctx& ctx, const config::Answers& answers,
                                     const config::Facts& facts, bool accept_insecure_issuer,
                                     const std::vector<config::Finding>& skipped_keys) {
  auto reply = server::plan_for(answers, facts, accept_insecure_issuer, ctx.bootparams,
                                ctx.installed, ctx.hiding_mode, skipped_keys);
  if (!reply) return refused(std::move(reply.error()));
  // When no volumes can be planned, the reply goes out with its system volumes unset; that is not
  // an error.
  if (const auto volumes = storage::planned_volumes(reply->plan, facts, ctx.dump_estimate))
    reply->system_volumes =
        api::SystemVolumes{.swap_mib = volumes->swap_mib, .dump_mib = volumes->dump_mib};
  return std::move(*reply);
}

void bind_install_operations(Handlers& handlers) {
  handlers.on<Operation::Facts>(facts).on<Operation::Defaults>(defaults).on<Operation::Plan>(plan);
}

}  // namespace corvel::setupd
