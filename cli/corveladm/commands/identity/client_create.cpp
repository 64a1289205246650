/*
 * Registers OAuth clients of four kinds through one shared path. Each kind's argument struct turns
 * itself into a Registration, and client_create takes it from there: it checks the output fields,
 * opens the realm, builds the plan and runs a single step, register_. That step obtains the secret
 * if the kind has one, sends the request with resends, prints the client and finally hands the
 * secret over. When sending fails, print_hints tells the operator how to go on with a secret that
 * may already be in use.
 */
#include "corvel-base/text.hpp"
#include "corveladm/commands/identity/change.hpp"
#include "corveladm/commands/identity/commands.hpp"
#include "corveladm/identity/client_secret.hpp"
#include "corveladm/views/identity.hpp"

namespace corveladm::commands {
namespace {

using namespace sso;

constexpr std::string_view SHOWN_SECRET_IS_LOST =
    "A run with --show-secret keeps its secret nowhere, so if duzazadov registered the client "
    "before that run failed, the client holds a secret no one has: replace it with `corveladm "
    "identity client rotate-secret CLIENT --overlap 0`, naming the same --silo or --realm.";

/// What the arguments of each kind of client come to.
struct Registration {
  // Both the plan and the request are built from this, so what the operator is shown and what is
  // sent come from the same values.
  std::string_view kind_word;
  std::optional<std::string> client_id;
  std::string_view default_client_id;  ///< The one that the service picks; it is never sent.
  ClientKindInput kind;
  std::optional<SecretArgs> secret;  ///< Absent for a public client.

  Lines plan(Uuid realm) const;
};

Lines Registration::plan(Uuid realm) const {
  // The default id appears only in this text. A portal created without --client-id is announced as
  // corvel-portal, while the request carries no id.
  Lines lines{fmt::format("register {} client {} in realm {}", kind_word,
                          text_or(client_id, default_client_id), realm)};

  // Only portal and custom clients have redirect URIs. A kind is one or the other, so at most one
  // of the two branches fills the list; for the rest it stays empty and the line below is left
  // out.
  std::vector<std::string> uris;
  if (const auto* portal = kind.get_if<ClientKindInput::Portal>()) uris = portal->redirect_uris;
  if (const auto* custom = kind.get_if<ClientKindInput::Custom>()) {
    lines.push_back("grants: " + join(custom->grant_types, ", "));
    lines.push_back("scopes: " + join(custom->scopes_allowed, ", "));
    uris = custom->redirect_uris;
  }
  if (!uris.empty()) lines.push_back("an authorization code can be sent to: " + join(uris, ", "));

  // Everything after this concerns the secret, which a public client does not have.
  if (!secret) return lines;
  if (const auto& file = secret->secret_file)
    lines.push_back(fmt::format("generate its secret and write it to {} first", *file));
  if (const auto& file = secret->secret_from)
    lines.push_back(fmt::format("register the secret in {}", *file));
  if (secret->show_secret)
    lines.push_back("generate its secret and print it once the client holds it");
  return lines;
}

// Called only after a failed registration. The hints are independent, and more than one can apply:
// a secret in a file can be used again, a secret that was only to be shown may be lost if the
// request may have landed, and an existing client may be the work of an earlier run.
void print_hints(const SecretArgs& secret, const Sent<Result<ClientView>>& failed) {
  if (secret.file())
    eprintln(
        "the secret meant for this client is in {0}; once the cause is fixed, run the same command "
        "with --secret-from {0}",
        *secret.file());
  if (secret.show_secret && failed.may_have_landed) eprintln("{}", SHOWN_SECRET_IS_LOST);
  if (refused_with(failed.answer.error(), AdminErrorCode::ClientExists))
    eprintln(
        "if an earlier run of this command failed after sending its request, run it again with "
        "--secret-from and that run's --secret-file. {}",
        SHOWN_SECRET_IS_LOST);
}

Result<> register_(Context& ctx, Realm& realm, const Registration& registration) {
  NewClient request{registration.client_id, registration.kind};
  // Obtained once, before the first send, so that every resend carries the same secret. Generating
  // it inside the callback could leave the service holding a different secret from the one handed
  // over.
  if (registration.secret) request.secret = TRY(registration.secret->obtain(ctx.output));

  auto sent = with_resends(ctx.clock, {"register the client"},
                           [&] { return realm.directory.create(realm.id, request); });
  // Must come before the next statement, which moves the answer out and returns on failure. A
  // public client passes empty SecretArgs, so the hints about its own secret stay silent.
  if (!sent.answer) print_hints(registration.secret.value_or(SecretArgs{}), sent);
  const auto client = TRY(std::move(sent.answer).context("register the client"));

  TRY(print_changed(ctx.output, views::oauth_client_show(client)));
  // Reached only once the service has answered with the client. The dereference holds because
  // request.secret was filled above under this same condition.
  if (registration.secret) registration.secret->hand_over(*request.secret, "the client's secret");
  return {};
}

// Kind must offer registration(), realm and mutating; nothing else about it is used here.
template <class Kind>
Result<> client_create(Context& ctx, const Kind& args) {
  // Arguments that contradict each other fail here, before the realm is opened.
  const Registration registration = TRY(args.registration());
  TRY(check_fields(ctx.output, views::oauth_client_show({})));
  auto realm = TRY(args.realm.open(ctx, "registering an OAuth client"));

  const Summary summary{
      registration.plan(realm.id),
      record::Object{{"client_id", registration.client_id}, {"realm_id", realm.id}}};
  // The step refers to realm and registration without copying them, so it has to run while this
  // call is active, as it does in run_one below.
  auto step =
      simple("register OAuth client", summary, [&] { return register_(ctx, realm, registration); });
  TRY(run_one(PROGRAM, "identity client create", std::move(step), args.mutating, ctx.output));
  return {};
}

struct Portal {
  SiloRealmArgs realm;
  std::optional<std::string> client_id;
  ClientKindInput::Portal portal;
  SecretArgs secret;
  MutatingArgs mutating;

  void declare(Args& a) {
    a.flatten(realm);
    a.add(client_id, "--client-id <ID>", "The client id. Default: corvel-portal");
    a.add(portal.redirect_uris, "--redirect-uri <URL>",
          "Where the portal takes sign-ins back: https, or http to a loopback address. Repeat for "
          "each")
        .required();
    a.flatten(secret);
    a.flatten(mutating);
  }

  // An id that was not given stays empty in the Registration, leaving the choice to the service;
  // the literal beside it is for the plan.
  Result<Registration> registration() const {
    return Registration{"portal", client_id, "corvel-portal", portal, secret};
  }
};

struct TenantCli {
  SiloRealmArgs realm;
  MutatingArgs mutating;

  void declare(Args& a) {
    a.flatten(realm);
    a.flatten(mutating);
  }

  // Takes no id and no secret from the operator: the missing secret marks the client as public,
  // and "corvel" is there only for the plan to name.
  Result<Registration> registration() const {
    return Registration{"tenant CLI", std::nullopt, "corvel", ClientKindInput::Cli{}};
  }
};

struct Registrar {
  SiloRealmArgs realm;
  std::string client_id;
  SecretArgs secret;
  MutatingArgs mutating;

  void declare(Args& a) {
    a.flatten(realm);
    a.add(client_id, "--client-id <ID>", "The client id");
    a.flatten(secret);
    a.flatten(mutating);
  }

  // The default id is left empty because client_id is a plain string here, so the Registration
  // always has a value to show and send.
  Result<Registration> registration() const {
    return Registration{"registrar", client_id, {}, ClientKindInput::Registrar{}, secret};
  }
};

struct Custom {
  SiloRealmArgs realm;
  std::string client_id;
  ClientKindInput::Custom custom;
  bool public_ = false;
  SecretArgs secret;
  MutatingArgs mutating;

  void declare(Args& a) {
    a.flatten(realm);
    a.add(client_id, "--client-id <ID>", "The client id");
    add_grants(a, custom.grant_types, "--grant <GRANT>",
               "A grant the client may use. Repeat for each")
        .required();
    a.add(custom.scopes_allowed, "--scope <SCOPE>",
          "A scope the client may ask for. Repeat for each")
        .required();
    a.add(custom.redirect_uris, "--redirect-uri <URL>",
          "Where a browser sign-in returns. Repeat for each");
    a.add(public_, "--public", "A public client, holding no secret");
    a.flatten(secret);
    a.flatten(mutating);
  }

  Result<Registration> registration() const {
    // Refused instead of ignored, so an operator who asked for a secret is not left expecting one.
    if (public_ && secret.any()) return fail("a public client holds no secret");

    // The method is const, so the confidential flag is set on a copy. It and the secret both
    // follow from public_: with --public the flag is false and the secret absent; without it the
    // flag is true and the SecretArgs are passed on, even if no secret option was given.
    auto kind = custom;
    kind.confidential = !public_;
    return Registration{
        "custom", client_id, {}, kind, public_ ? std::nullopt : std::optional(secret)};
  }
};

// Each entry instantiates client_create for its own struct, so a new kind needs a struct with
// declare and registration() and a line here.
constexpr Command KINDS[] = {
    command<client_create<Portal>>(
        "portal",
        "A tenant portal: it holds a secret and signs people in through the browser, returning "
        "them to one of its redirect URIs"),
    command<client_create<TenantCli>>(
        "cli",
        "The tenant CLI: public, signing in with the device flow, always client id `corvel`"),
    command<client_create<Registrar>>(
        "registrar",
        "A self-signup registrar's credential: it holds a secret and reserves sign-up tickets as "
        "itself"),
    command<client_create<Custom>>("custom", "A client with grants and scopes of your choosing"),
};

}  // namespace

constinit const Command IDENTITY_CLIENT_CREATE =
    group("create", "Register an OAuth client in a silo's realm", KINDS)
        .details(
            "A client that holds a secret gets one generated here. duzazadov keeps only its "
            "hash, so keep it with --secret-file or --show-secret. Running the same create "
            "again after a lost answer is safe: duzazadov answers it as it answered the "
            "first.");

}  // namespace corveladm::commands
