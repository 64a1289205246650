/*
 * Binds a silo to a realm issuer, removes that binding, and lists the bindings there are. The two
 * changing handlers check the output format, resolve the silo to an id, send the request, and then
 * either emit a structured result or print one line. The listing needs no silo and reads them all
 * with one request.
 */
#include "corvel-admin-client/tenancy.hpp"
#include "corveladm/commands/positionals.hpp"
#include "corveladm/commands/tenancy/commands.hpp"

namespace corveladm::commands {
namespace {

struct Bind {
  SiloArg silo;
  admin::NewSiloIssuerBinding binding;

  void declare(Args& a) {
    a.flatten(silo);
    a.add(binding.issuer_url, "--issuer-url <ISSUER_URL>",
          "The realm's full issuer URL (`{base}/realms/{realm_id}`)");
  }
};

Result<> silo_duzazadov_issuer_bind(Context& ctx, const Bind& args) {
  // This comes ahead of the request because the update is sent without a prompt: a format error
  // found later would hide a binding that was already made.
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());
  auto silo = TRY(args.silo.id(client));

  auto request = client.silo_duzazadov_issuer_update().silo(silo).body(args.binding);
  auto bound = TRY(request.send().context("bind silo duzazadov issuer"));
  if (TRY(emit(ctx.output, bound))) return {};

  // Both values are taken from the reply, so the line shows the binding as the server returned it.
  println("Bound silo {} to duzazadov issuer {}", bound.silo_id, bound.issuer_url);
  return {};
}

Result<> silo_duzazadov_issuer_unbind(Context& ctx, const SiloArg& args) {
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());
  auto silo = TRY(args.id(client));

  auto request = client.silo_duzazadov_issuer_delete().silo(silo);
  TRY(request.send().context("unbind silo duzazadov issuer"));
  // Nothing from the delete reply is used, so the structured form is built from the resolved id.
  // It names the silo even when the user gave some other reference to it.
  if (TRY(emit(ctx.output, record::Object{{"silo_id", silo}}))) return {};

  println("Removed duzazadov issuer binding for silo {}", silo);
  return {};
}

Result<> silo_duzazadov_issuer_list(Context& ctx) {
  auto client = TRY(ctx.client());
  auto bindings =
      TRY(client.silo_duzazadov_issuer_list().send().context("list silo duzazadov issuers"));
  if (TRY(emit(ctx.output, bindings))) return {};

  // An empty list gets a sentence of its own in text form, while structured output has already
  // returned the empty list above.
  if (bindings.empty()) println("No silo duzazadov issuer bindings.");
  for (const auto& binding : bindings) println("{}  {}", binding.silo_id, binding.issuer_url);
  return {};
}

constexpr Command COMMANDS[] = {
    command<silo_duzazadov_issuer_bind>("bind",
                                        "Trust `--issuer-url` for this silo's self-signup tokens"),
    command<silo_duzazadov_issuer_unbind>("unbind", "Remove this silo's realm trust binding"),
    command<silo_duzazadov_issuer_list>("list", "List every silo realm trust binding").alias("ls"),
};

}  // namespace

constinit const Command SILO_ISSUER =
    group("duzazadov-issuer",
          "Bind, unbind, or list the duzazadov realm issuer corveld trusts for a silo's "
          "self-signup tokens. Root only; takes effect on every corveld with no restart",
          COMMANDS);

}  // namespace corveladm::commands
