/*
 * Turns a sign-in plan into procedures and carries out their steps. progress_ starts from the
 * survey and takes in what the steps learn; later steps read the realm and the portal client from
 * it, and the report is made from it. The portal and registrar steps share one path: read or
 * generate a secret, create the client with it, and for the registrar write both into corveld's
 * entry. The backend, survey and plan are held by reference and must outlive the run, as the run
 * must outlive its procedures.
 */
#include "corveladm/identity/silo_identity/run.hpp"

#include "corvel-base/private_file.hpp"
#include "corveladm/identity/client_secret.hpp"

namespace corveladm::commands::sso {
namespace {

constexpr Rewritable ENTRY_FILE{"the registrar entry", "entry.new", "flush"};

// For a failed answer only, as it reads the error. ClientExists is tested first because it is a
// definite refusal, whatever may_have_landed says about earlier sends.
std::string_view fate_of_client(const Sent<Result<ClientView>>& failed) {
  if (refused_with(failed.answer.error(), AdminErrorCode::ClientExists))
    return "a client with that id appeared since the plan, registered differently";
  return failed.may_have_landed ? "the client may have been registered"
                                : "the client was not registered";
}

}  // namespace

// Starting from the survey's realm and portal client lets a plan without the steps that create
// them still reach the later ones.
SignInRun::SignInRun(Backend& backend, const Survey& survey, const SignInPlan& plan)
    : backend_(backend),
      survey_(survey),
      plan_(plan),
      portal_source_{survey.secret_dir.path / PORTAL_SECRET, survey.files.portal},
      registrar_source_{survey.secret_dir.path / REGISTRAR_SECRET, survey.files.registrar},
      entry_(survey.secret_dir.path / REGISTRAR_ENTRY),
      progress_{.realm = survey.realm, .portal = survey.portal.client} {
  for (const auto& missing : survey.not_held()) progress_.notes.push_back(survey.note(missing));
}

Procedures SignInRun::procedures() {
  // Summaries are made before any step runs, so the realm has no id here when the plan is still to
  // create it.
  const auto realm = survey_.realm ? std::optional(survey_.realm->id) : std::nullopt;

  Procedures procedures;
  for (const SignInStep step : plan_.steps) {
    Summary summary{{summary_line(step)},
                    record::Object{{"realm", realm}, {"silo", survey_.silo.id}, {"step", step}}};
    // The step is captured by value, but the run by its address, so it must not be moved or
    // destroyed while the procedures are in use.
    procedures.push_back(simple(std::string(wire_name(step)), std::move(summary),
                                [this, step] { return execute(step); }));
  }
  return procedures;
}

std::string SignInRun::SecretSource::line() const {
  return left ? fmt::format("with the secret a stopped run left in {}", path)
              : fmt::format("generate its secret into {} first", path);
}

// Describes a step from the survey and the plan, not from progress_, as nothing has been done yet.
// That is why a realm still to be created appears as "the new realm's issuer".
std::string SignInRun::summary_line(SignInStep step) const {
  const auto& silo = survey_.silo.name;
  switch (step) {
    case SignInStep::CreateRealm:
      return fmt::format("create silo {}'s realm in duzazadov", silo);
    case SignInStep::BindIssuer:
      return fmt::format("make corveld trust {} for silo {}",
                         survey_.realm ? survey_.realm->issuer_url : "the new realm's issuer",
                         silo);
    case SignInStep::RegisterCliClient:
      return fmt::format("register the tenant CLI client `{}`", TENANT_CLI_ID);
    case SignInStep::RegisterPortalClient:
      // The redirect URI is set here: planning refuses a missing portal client when no portal URL
      // is given.
      return fmt::format("register portal client `{}`, sending sign-ins back to {}; {}",
                         survey_.portal.expected, *plan_.redirect_uri, portal_source_.line());
    case SignInStep::CheckPortalSecret:
      return fmt::format(
          "check that {} holds portal client `{}`'s current secret (duzazadov records the check)",
          portal_source_.path, survey_.portal.expected);
    case SignInStep::RegisterRegistrarClient:
      return fmt::format(
          "register registrar client `{}`; {}; write corveld's entry for the silo to {}",
          survey_.registrar.expected, registrar_source_.line(), entry_);
    case SignInStep::CheckRegistrarSecret:
      return fmt::format(
          "check that {} holds registrar client `{}`'s current secret (duzazadov records the "
          "check), and write corveld's entry for the silo to {}",
          registrar_source_.path, survey_.registrar.expected, entry_);
  }
  // Reaching this is undefined behaviour, so a new SignInStep needs a case here and in execute.
  std::unreachable();
}

// The run ends at the first failure, so a step can count on those before it: on a realm from the
// second on, and on a portal client in those of the registrar.
Result<> SignInRun::execute(SignInStep step) {
  switch (step) {
    case SignInStep::CreateRealm:
      return create_realm();
    case SignInStep::BindIssuer:
      return bind();
    case SignInStep::RegisterCliClient:
      return register_cli();
    case SignInStep::RegisterPortalClient:
      return register_portal();
    case SignInStep::CheckPortalSecret:
      return check_portal();
    case SignInStep::RegisterRegistrarClient:
      return register_registrar();
    case SignInStep::CheckRegistrarSecret:
      return check_registrar();
  }
  std::unreachable();
}

// Storing the realm is what lets the next steps find its id and issuer, since the survey has none
// in this case.
Result<> SignInRun::create_realm() {
  progress_.realm = TRY(backend_.create_silo_realm(survey_.silo.id));
  return {};
}

// If corveld has come to trust the realm's issuer since the plan, the step succeeds without a
// write. Trust in a different issuer, or this issuer trusted for another silo, ends the run before
// anything is bound.
Result<> SignInRun::bind() {
  const RealmView& realm = *progress_.realm;
  const auto bindings = TRY(backend_.bindings());

  if (const auto trusted = issuer_trusted_for(bindings, survey_.silo.id)) {
    if (same_issuer(*trusted, realm.issuer_url)) return {};
    return fail(
        "corveld's trust for silo {} changed since the plan: it now trusts {}; nothing was bound",
        survey_.silo.name, *trusted);
  }
  if (const auto other = issuer_taken_by(bindings, realm, survey_.silo.id))
    return fail(
        "corveld trusts the realm's issuer, {}, for silo {} since the plan; nothing was bound",
        realm.issuer_url, *other);
  return backend_.bind(survey_.silo.id, realm.issuer_url);
}

Result<> SignInRun::register_cli() {
  // trusted_realm() runs first, and its failure returns before a request is sent. The client has
  // no secret, so nothing is kept in progress_.
  auto sent = backend_.create_client(TRY(trusted_realm()), {.kind = ClientKindInput::Cli{}});
  TRY(std::move(sent.answer).context("register the tenant CLI client"));
  return {};
}

Result<> SignInRun::register_portal() {
  const ClientKindInput::Portal kind{{*plan_.redirect_uri}};
  // A failure returns here, before portal_secret is set, so that field never names a file whose
  // secret was not accepted.
  progress_.portal = TRY(register_confidential(survey_.portal, kind, portal_source_)).client;
  progress_.portal_secret = portal_source_.path;
  // A registrar that the survey found has an entry from before this portal client. One that is
  // still missing gets its entry later in this run, with the new client's id.
  progress_.portal_after_registrar = survey_.registrar.is_present();
  return {};
}

Result<> SignInRun::check_portal() {
  const auto client = TRY(current(*survey_.portal.client));
  // Sending the redirect URIs the client has now, not those of the survey, leaves the secret as
  // the thing under test.
  const ClientKindInput::Portal kind{client.redirect_uris};

  // A secret that is not current does not fail the step: confirmed() has added a note, and
  // portal_secret stays empty, so the report does not ask for its delivery.
  if (const auto holder = TRY(confirmed(client, kind, portal_source_.path))) {
    // The client can have a new id if the check registered it again, and the registrar's entry
    // must carry that id.
    progress_.portal = holder->client;
    progress_.portal_secret = portal_source_.path;
  }
  return {};
}

// If the client is registered but the entry cannot be written, the secret file remains, and a
// later run plans CheckRegistrarSecret, which writes the entry.
Result<> SignInRun::register_registrar() {
  return write_entry(TRY(
      register_confidential(survey_.registrar, ClientKindInput::Registrar{}, registrar_source_)));
}

Result<> SignInRun::check_registrar() {
  const auto client = TRY(current(*survey_.registrar.client));
  const auto holder = TRY(confirmed(client, ClientKindInput::Registrar{}, registrar_source_.path));
  if (holder) return write_entry(*holder);

  // An older entry holds a secret that has just been refused, hence the warning. If the lookup
  // itself fails, the note is dropped and the step still succeeds.
  if (survey_.secret_dir.holds(REGISTRAR_ENTRY).value_or(false))
    progress_.notes.push_back(
        fmt::format("{} was written from that secret: do not deliver it", entry_));
  return {};
}

// Reads the bindings anew for each registration. One binding must match both the silo and the
// issuer; the issuer trusted for another silo does not count.
Result<Uuid> SignInRun::trusted_realm() {
  const RealmView& realm = *progress_.realm;
  for (const auto& binding : TRY(backend_.bindings())) {
    if (binding.silo_id == survey_.silo.id && same_issuer(binding.issuer_url, realm.issuer_url))
      return realm.id;
  }
  return fail(
      "corveld does not trust silo {}'s realm now; no client was registered. Run the command again",
      survey_.silo.name);
}

Result<SignInRun::Holder> SignInRun::register_confidential(const ClientFinding& wanted,
                                                           ClientKindInput kind,
                                                           const SecretSource& source) {
  const Uuid realm = TRY(trusted_realm());
  // A secret that was left needs no directory made, as its file is already there.
  if (!source.left) TRY(survey_.secret_dir.make_ready());
  // Generating writes the file before the request goes out. If the answer is then lost, the next
  // run finds the file and sends the same secret, where a fresh one would be refused by a client
  // that had landed.
  const auto secret =
      TRY(source.left ? read_secret_file(source.path) : generate_secret_file(source.path));

  const auto sent = backend_.create_client(realm, {wanted.expected, std::move(kind), secret});
  if (sent.answer) return Holder{*sent.answer, secret};
  return fail(
      "register the {} client: {}. {}; its secret is in {}, and a run of this command with the "
      "same secret directory finishes it",
      wanted.label, scrubbed(sent.answer.error(), secret), fate_of_client(sent), source.path);
}

// Compares id, not client_id: a client deleted and registered again under the same client_id has
// another id, and so counts as deleted.
Result<ClientView> SignInRun::current(const ClientView& planned) {
  for (const auto& client : TRY(backend_.clients(planned.realm_id))) {
    if (client.id == planned.id) return client;
  }
  return fail(
      "client `{}` was deleted since the plan, so its secret was not checked and nothing was "
      "registered; run the command again",
      planned.client_id);
}

// Registering a client that exists gives that client if the secret is its current one, and is
// refused otherwise.
Result<std::optional<SignInRun::Holder>> SignInRun::confirmed(const ClientView& client,
                                                              ClientKindInput kind,
                                                              const Path& file) {
  // Three results are possible: a holder when the secret is current, nothing and a note when it is
  // not, and an error when the check could not be made.
  const auto secret = TRY(read_secret_file(file));
  const auto answer =
      backend_.create_client(client.realm_id, {client.client_id, std::move(kind), secret}).answer;

  if (answer) {
    // Another id means that the request created a client instead of confirming one, because the
    // old one went away after current() had seen it. The secret is good all the same, so the
    // holder is returned.
    if (answer->id != client.id)
      progress_.notes.push_back(fmt::format(
          "client `{}` was deleted during this run, and checking {} registered it again with that "
          "secret",
          client.client_id, file));
    return Holder{*answer, secret};
  }

  // ClientExists is the one refusal that speaks about the secret. After any other error its state
  // is unknown, so the run stops rather than call the file stale.
  if (!refused_with(answer.error(), AdminErrorCode::ClientExists))
    return fail("check {} against client `{}`: {}", file, client.client_id,
                scrubbed(answer.error(), secret));
  progress_.notes.push_back(fmt::format(
      "{0} does not hold client `{1}`'s current secret, so it was left in place: do not deliver "
      "it. If the current secret reached its zone, get it from whoever holds it. If it reached no "
      "one, replace it: rm {0}; corveladm identity client rotate-secret {1} --silo {2} "
      "--secret-file {0} --replace-pending; then run this command again",
      file, client.client_id, survey_.silo.id));
  return std::nullopt;
}

// The line is the silo's id, "=", then the realm's id, the registrar's client_id, its secret and
// the portal client's id, with colons between. Note that the registrar goes by client_id but the
// portal by id. The portal client must be in progress_ by now, from the survey or an earlier step.
Result<> SignInRun::write_entry(const Holder& registrar) {
  const Secret line(fmt::format("{}={}:{}:{}:{}\n", survey_.silo.id, progress_.realm->id,
                                registrar.client.client_id, registrar.secret.expose(),
                                progress_.portal->id));
  // Needed here too, since neither a check nor a registration with a left secret has made the
  // directory ready.
  TRY(survey_.secret_dir.make_ready());
  TRY(rewrite_private_file(entry_, line, ENTRY_FILE));
  progress_.entry = entry_;
  return {};
}

}  // namespace corveladm::commands::sso
