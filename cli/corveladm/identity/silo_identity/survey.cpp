/*
 * Gathers the state of a silo's sign-in into a Survey and answers questions about it. survey()
 * resolves the silo first, since the realm, the trust and the secret directory are all looked up
 * by its id, and the clients by the realm's. trust_of and sort_out turn the raw answers into
 * findings. complete, not_held and note then work from the stored findings alone, so they describe
 * the moment of the survey.
 */
#include "corveladm/identity/silo_identity/survey.hpp"

#include "corvel-base/text.hpp"
#include "corvel-record/table.hpp"

namespace corveladm::commands::sso {

CORVEL_RECORD(Trust::Retired, FIELD(issuer_url));
CORVEL_RECORD(Trust::Elsewhere, FIELD(issuer_url));
CORVEL_UNION(Trust, internal("state"), ALTERNATIVE(Bound, "bound"), ALTERNATIVE(Unbound, "unbound"),
             ALTERNATIVE(Retired, "retired"), ALTERNATIVE(Elsewhere, "elsewhere"));
CORVEL_RECORD(NotHeld, FIELD(client_id), FIELD(file));

namespace {

// The current issuer is compared before the aliases, so Bound wins if both match. A binding for a
// silo without a realm is Elsewhere, as there is nothing it could match.
Trust trust_of(const std::optional<RealmView>& realm, const std::optional<std::string>& trusted) {
  if (!trusted) return Trust::Unbound{};
  if (!realm) return Trust::Elsewhere{*trusted};
  if (same_issuer(*trusted, realm->issuer_url)) return Trust::Bound{};

  for (const auto& alias : realm->issuer_aliases) {
    if (same_issuer(*trusted, alias.issuer)) return Trust::Retired{*trusted};
  }
  return Trust::Elsewhere{*trusted};
}

// The id decides first, the kind only when no client has the id. If `corvel-portal` is expected
// and exists as a Cli client, the result is Drift, even with a Portal client beside it. If it does
// not exist but a Portal client `web` does, the result is Ambiguous with `web` as candidate: one
// is enough, for it may not be this silo's.
ClientFinding held(const std::vector<ClientView>& clients, ClientKindView kind,
                   ClientFinding finding) {
  using enum ClientFinding::State;

  for (const auto& client : clients) {
    if (client.client_id != finding.expected) continue;
    finding.state = client.kind == kind ? Present : Drift;
    finding.client = client;
    return finding;
  }

  for (const auto& client : clients) {
    if (client.kind == kind) finding.candidates.push_back(client.client_id);
  }
  finding.state = finding.candidates.empty() ? Missing : Ambiguous;
  return finding;
}

void sort_out(std::vector<ClientView> clients, const ClientIds& ids, Survey& found) {
  found.portal =
      held(clients, ClientKindView::Portal, {"portal", "--portal-client-id", ids.portal_client_id});
  found.cli = held(clients, ClientKindView::Cli, {"tenant CLI", {}, std::string(TENANT_CLI_ID)});
  found.registrar = held(clients, ClientKindView::Registrar,
                         {"registrar", "--registrar-client-id", ids.registrar_client_id});

  // Removal goes by id, after the three lookups that need the full list. A client that drifted is
  // therefore gone from `others`, while the candidates of an ambiguous finding stay and show up in
  // both places.
  std::erase_if(clients, [&](const ClientView& client) {
    const auto& id = client.client_id;
    return id == ids.portal_client_id || id == TENANT_CLI_ID || id == ids.registrar_client_id;
  });
  found.others = std::move(clients);
}

}  // namespace

void ClientIds::declare(Args& a) {
  a.add(portal_client_id, "--portal-client-id <ID>", "The portal client's id")
      .defaults_to("corvel-portal");
  a.add(registrar_client_id, "--registrar-client-id <ID>", "The registrar client's id")
      .defaults_to("corveld-signup");
}

// Apart from the trailing slashes the comparison is exact, letter case included.
bool same_issuer(std::string_view a, std::string_view b) {
  return trim_end(a, '/') == trim_end(b, '/');
}

// The first binding for the silo decides.
std::optional<std::string> issuer_trusted_for(const Bindings& bindings, Uuid silo) {
  for (const auto& binding : bindings) {
    if (binding.silo_id == silo) return binding.issuer_url;
  }
  return std::nullopt;
}

std::optional<Uuid> issuer_taken_by(const Bindings& bindings, const RealmView& realm, Uuid silo) {
  for (const auto& binding : bindings) {
    if (binding.silo_id != silo && same_issuer(binding.issuer_url, realm.issuer_url))
      return binding.silo_id;
  }
  return std::nullopt;
}

Result<Survey> survey(Backend& backend, const Ref& silo, const ClientIds& ids,
                      const std::optional<Path>& secret_dir) {
  Survey found{.silo = TRY(backend.resolve_silo(silo))};
  found.realm = TRY(backend.silo_realm(found.silo.id));

  const auto bindings = TRY(backend.bindings());
  found.trust = trust_of(found.realm, issuer_trusted_for(bindings, found.silo.id));

  std::vector<ClientView> clients;
  if (found.realm) {
    found.issuer_taken_by = issuer_taken_by(bindings, *found.realm, found.silo.id);
    clients = TRY(backend.clients(found.realm->id));
  }
  // Runs without a realm too: the empty list makes all three findings Missing, with their expected
  // ids filled in.
  sort_out(std::move(clients), ids, found);

  found.secret_dir = TRY(SecretDir::choose(secret_dir, found.silo.id));
  found.files = TRY(found.secret_dir.held_files());
  return found;
}

// Secret files do not count here, so a survey can be complete and still have entries in not_held.
bool Survey::complete() const {
  return trust.is<Trust::Bound>() && portal.is_present() && cli.is_present() &&
         registrar.is_present();
}

// A client that is missing, drifted or ambiguous is left out, since it has no secret to look for
// yet.
std::vector<NotHeld> Survey::not_held() const {
  std::vector<NotHeld> missing;
  if (portal.is_present() && !files.portal)
    missing.push_back({portal.expected, std::string(PORTAL_SECRET)});
  if (registrar.is_present() && !files.registrar)
    missing.push_back({registrar.expected, std::string(REGISTRAR_SECRET)});
  return missing;
}

// Expects an entry from this survey's own not_held, because the directory and silo in the commands
// are this survey's.
std::string Survey::note(const NotHeld& missing) const {
  return fmt::format(
      "`{0}` is registered, but its secret is not held in {1}. If that secret never reached its "
      "zone, give the client a new one there: mkdir -p -m 700 {1}; corveladm identity client "
      "rotate-secret {0} --silo {2} --secret-file {3} --replace-pending; corveladm silo identity "
      "provision then checks it and says how to deliver it. --replace-pending replaces the new "
      "secret of a rotation still in its overlap: leave it out if someone else is rotating this "
      "client",
      missing.client_id, secret_dir.path, silo.id, secret_dir.path / missing.file);
}

}  // namespace corveladm::commands::sso
