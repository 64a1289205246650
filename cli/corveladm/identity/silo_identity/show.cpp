/*
 * Renders a finished survey in one of two forms. view_of copies it into a ShowView, whose record
 * tables let emit write it as structured data; if emit reports that it did so, nothing else is
 * printed. Otherwise show_survey prints labelled lines, with client_text, trust_text and
 * print_files wording the parts that depend on state. Both forms read the same Survey and ask the
 * backend nothing, so a new client state has to be handled in line_of and in client_text alike.
 */
#include "corveladm/identity/silo_identity/show.hpp"

#include "corvel-base/text.hpp"
#include "corvel-cli-core/format.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-record/table.hpp"

namespace corveladm::commands::sso {

// Of each issuer alias only the URL is carried over.
struct RealmLine {
  Uuid id;
  std::string issuer_url;
  std::vector<std::string> retired_issuers;
  CORVEL_DESCRIBED;
};

// One alternative for each ClientFinding::State, holding just what is known in that state.
struct ClientLine {
  struct Present {
    std::string client_id;
    Uuid id;
    std::vector<std::string> redirect_uris;
    CORVEL_DESCRIBED;
  };
  struct Missing {
    std::string expected;
    CORVEL_DESCRIBED;
  };
  // The id is the expected one, but the kind is the one found, not the one wanted.
  struct Drift {
    std::string client_id;
    ClientKindView kind{};
    CORVEL_DESCRIBED;
  };
  struct Ambiguous {
    std::string expected;
    std::vector<std::string> client_ids;
    CORVEL_DESCRIBED;
  };
  CORVEL_ONE_OF(ClientLine, Present, Missing, Drift, Ambiguous);
};

// view_of fills these by position, so their order must stay portal, cli, registrar.
struct ClientLines {
  ClientLine portal, cli, registrar;
  CORVEL_DESCRIBED;
};

struct OtherClient {
  std::string client_id;
  ClientKindView kind{};
  CORVEL_DESCRIBED;
};

struct ShowView {
  Uuid silo;
  std::string name;
  std::optional<RealmLine> realm;
  Trust trust;
  ClientLines clients;
  std::vector<OtherClient> others;
  std::string secret_dir;
  Files secret_files;
  std::vector<NotHeld> secrets_not_held;
  bool complete = false;
  CORVEL_DESCRIBED;
};

CORVEL_RECORD(RealmLine, FIELD(id), FIELD(issuer_url), FIELD(retired_issuers));
CORVEL_RECORD(ClientLine::Present, FIELD(client_id), FIELD(id), FIELD(redirect_uris));
CORVEL_RECORD(ClientLine::Missing, FIELD(expected));
CORVEL_RECORD(ClientLine::Drift, FIELD(client_id), FIELD(kind));
CORVEL_RECORD(ClientLine::Ambiguous, FIELD(expected), FIELD(client_ids));
// The tag `state` is what tells the alternatives apart: Missing and Ambiguous both have
// `expected`.
CORVEL_UNION(ClientLine, internal("state"), ALTERNATIVE(Present, "present"),
             ALTERNATIVE(Missing, "missing"), ALTERNATIVE(Drift, "drift"),
             ALTERNATIVE(Ambiguous, "ambiguous"));
CORVEL_RECORD(ClientLines, FIELD(portal), FIELD(cli), FIELD(registrar));
CORVEL_RECORD(OtherClient, FIELD(client_id), FIELD(kind));
CORVEL_RECORD(ShowView, FIELD(silo), FIELD(name), FIELD(realm), FIELD(trust), FIELD(clients),
              FIELD(others), FIELD(secret_dir), FIELD(secret_files), FIELD(secrets_not_held),
              FIELD(complete));

namespace {

using State = ClientFinding::State;

// Present and Drift dereference found.client without a check, which holds because `held` sets it
// in both of those states.
ClientLine line_of(const ClientFinding& found) {
  switch (found.state) {
    case State::Present:
      return ClientLine::Present{found.expected, found.client->id, found.client->redirect_uris};
    case State::Missing:
      return ClientLine::Missing{found.expected};
    case State::Drift:
      return ClientLine::Drift{found.expected, found.client->kind};
    case State::Ambiguous:
      return ClientLine::Ambiguous{found.expected, found.candidates};
  }
  // The switch returns for all four states. A fifth without a case would arrive here, which is
  // undefined behaviour.
  std::unreachable();
}

ShowView view_of(const Survey& survey) {
  ShowView view{
      .silo = survey.silo.id,
      .name = survey.silo.name,
      .trust = survey.trust,
      .clients = {line_of(survey.portal), line_of(survey.cli), line_of(survey.registrar)},
      .secret_dir = survey.secret_dir.path,
      .secret_files = survey.files,
      .secrets_not_held = survey.not_held(),
      .complete = survey.complete(),
  };
  // Without a realm the field stays empty; with one, retired_issuers starts empty and gets its
  // URLs from the loop.
  if (const auto& realm = survey.realm) {
    view.realm = {realm->id, realm->issuer_url};
    for (const auto& alias : realm->issuer_aliases)
      view.realm->retired_issuers.push_back(alias.issuer);
  }
  for (const auto& client : survey.others) view.others.push_back({client.client_id, client.kind});
  return view;
}

// The text form of line_of, with the same need for found.client in Present and Drift.
std::string client_text(const ClientFinding& found) {
  switch (found.state) {
    case State::Present:
      // A client with no redirect URIs gets the shorter sentence, which would otherwise end in
      // nothing after "to".
      if (found.client->redirect_uris.empty())
        return fmt::format("registered as `{}`", found.expected);
      return fmt::format("registered as `{}`, sending sign-ins to {}", found.expected,
                         join(found.client->redirect_uris, ", "));
    case State::Missing:
      return fmt::format("missing (expected as `{}`)", found.expected);
    case State::Drift:
      return fmt::format("`{}` is registered with kind {} instead", found.expected,
                         found.client->kind);
    case State::Ambiguous:
      // The separator carries the inner backquotes and the format the outer ones: candidates a and
      // b read as `a`, `b`. The tenant CLI has no flag, because its id is fixed, so its line ends
      // without the hint.
      return fmt::format(
          "none as `{}`, but registered as `{}`{}", found.expected, join(found.candidates, "`, `"),
          found.flag.empty() ? "" : fmt::format(": name the silo's with {}", found.flag));
  }
  std::unreachable();
}

std::string trust_text(const Trust& trust) {
  if (const auto* retired = trust.get_if<Trust::Retired>())
    return fmt::format(
        "corveld trusts {}, an issuer the realm has retired: tokens under its current one read as "
        "anonymous",
        retired->issuer_url);
  if (const auto* other = trust.get_if<Trust::Elsewhere>())
    return fmt::format("corveld trusts {}, which is not the realm's issuer", other->issuer_url);
  return trust.is<Trust::Bound>() ? "corveld trusts the realm's issuer for the silo"
                                  : "corveld trusts no issuer for the silo";
}

// Names the files that are there, then adds a note for each registered client whose secret is not.
// The registrar entry is listed when held, but its absence brings no note, as not_held does not
// look at it.
void print_files(const Survey& survey) {
  std::vector<std::string_view> held;
  if (survey.files.portal) held.push_back(PORTAL_SECRET);
  if (survey.files.registrar) held.push_back(REGISTRAR_SECRET);
  if (survey.files.entry) held.push_back(REGISTRAR_ENTRY);

  if (held.empty()) {
    println("files       none in {}", survey.secret_dir.path);
  } else {
    println("files       {} in {}: held here; corveladm cannot tell whether they were delivered",
            join(held, ", "), survey.secret_dir.path);
  }
  // Twelve spaces, the width of the label column, put the note under the text above.
  for (const auto& missing : survey.not_held()) println("            {}", survey.note(missing));
}

}  // namespace

Result<> show_survey(const OutputArgs& output, const Survey& survey) {
  // This has to come before the first println, or the labelled lines would mix with the structured
  // output.
  if (TRY(emit(output, view_of(survey)))) return {};

  println("silo        {} ({})", survey.silo.name, survey.silo.id);
  if (survey.realm) {
    println("realm       {}", survey.realm->id);
    println("issuer      {}", survey.realm->issuer_url);
  } else {
    println("realm       none");
  }
  println("trust       {}", trust_text(survey.trust));

  println("portal      {}", client_text(survey.portal));
  println("cli         {}", client_text(survey.cli));
  println("registrar   {}", client_text(survey.registrar));
  if (!survey.others.empty()) {
    println("other       {}", join(survey.others, ", ", [](const ClientView& client) {
              return fmt::format("{} ({})", client.client_id, client.kind);
            }));
  }

  print_files(survey);
  println("complete    {}", yes_no(survey.complete()));
  // Printed whatever the survey found: it looks at the backend and at this host's directory, not
  // into the zones, so even "complete yes" says nothing about delivery.
  println(
      "not seen    whether the portal zone holds corvel:duzazadov_portal_client_secret and corveld "
      "holds the silo's entry in corvel:duzazadov_registrar_credentials");
  // The println calls above report no failure themselves; a report cut short by, say, a full disk
  // becomes an error here.
  return check_output_written().context("write the report");
}

}  // namespace corveladm::commands::sso
