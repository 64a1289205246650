// What is known without the server is printed before the first request, so that `whoami` is of use
// when the server is the problem.
#include <algorithm>

#include "corvel-admin-client/core.hpp"
#include "corvel-admin-client/tenancy.hpp"
#include "corvel-base/environment.hpp"
#include "corvel-base/text.hpp"
#include "corvel-cli-core/render.hpp"
#include "corvel-client-core/error.hpp"
#include "corvel-record/table.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/identity/commands.hpp"
#include "corveladm/release/this_build.hpp"
#include "corveladm/session/config.hpp"
#include "corveladm/session/session.hpp"
#include "corveladm/session/shown_endpoint.hpp"

namespace corveladm::commands::whoami {

using Capability = decltype(admin::UserView::capabilities)::value_type;

// Who the server says the caller is. It is filled in one go by ask_principal, and stays absent
// from the report if that fails before the end.
struct PrincipalReport {
  Uuid id;
  std::string username;
  // "api key", "federated login" or "local password login". An api key hides which login its user
  // has; `federated` still tells.
  std::string kind;
  // True only if the system user record could be read and says so. After a 404 it is false, which
  // then means not known to be root.
  bool root = false;
  bool federated = false;
  std::optional<Uuid> tenant_id;
  std::optional<Uuid> silo_id;
  CORVEL_DESCRIBED;
};

struct ServerReport {
  std::string version;
  std::string build;
  std::string git_sha;
  CORVEL_DESCRIBED;
};

// Once ask_server has succeeded, exactly one of `server` and `unreachable` is set. Before that
// both are empty.
struct EndpointReport {
  std::string url;
  std::optional<ServerReport> server;
  std::optional<std::string> unreachable;
  std::string client;
  CORVEL_DESCRIBED;
};

enum class CredentialKind { ApiKey, AccessToken, Session, None };
CORVEL_DESCRIBED_ENUM(CredentialKind);

// Which credential is in use, and where it was found. The two expiry times are set for a stored
// session only, since nothing local tells them for a key or token given by flag or environment.
struct CredentialReport {
  CredentialKind kind = CredentialKind::None;
  std::string source;
  std::optional<Time> expires_at;
  std::optional<Time> refresh_expires_at;
  CORVEL_DESCRIBED;
};

// Each entry of CAPABILITIES is in exactly one of the two lists.
struct CapabilityReport {
  std::vector<Capability> granted;
  std::vector<Capability> not_granted;
  CORVEL_DESCRIBED;
};

// The endpoint, credential and scope are known locally and set from the start. The principal and
// capabilities are added by ask_principal, and capabilities are present only if the principal is.
struct Report {
  std::optional<PrincipalReport> principal;
  EndpointReport endpoint;
  CredentialReport credential;
  std::optional<CapabilityReport> capabilities;
  ScopeDefaults scope;
  CORVEL_DESCRIBED;
};

CORVEL_RECORD(PrincipalReport, FIELD(id), FIELD(username), FIELD(kind), FIELD(root),
              FIELD(federated), FIELD(tenant_id), FIELD(silo_id));
CORVEL_RECORD(ServerReport, FIELD(version), FIELD(build), FIELD(git_sha));
CORVEL_RECORD(EndpointReport, FIELD(url), FIELD(server), FIELD(unreachable), FIELD(client));
CORVEL_ENUM(CredentialKind, MEMBER(ApiKey, "api_key"), MEMBER(AccessToken, "access_token"),
            MEMBER(Session, "session"), MEMBER(None, "none"));
CORVEL_RECORD(CredentialReport, FIELD(kind), FIELD(source), FIELD(expires_at),
              FIELD(refresh_expires_at));
CORVEL_RECORD(CapabilityReport, FIELD(granted), FIELD(not_granted));
CORVEL_RECORD(Report, FIELD(principal), FIELD(endpoint), FIELD(credential), FIELD(capabilities),
              FIELD(scope));

namespace {

// The capabilities reported on, in the order they are printed. One that the server grants but that
// is not listed here shows up in neither list of the report.
constexpr Capability CAPABILITIES[] = {Capability::SystemRead, Capability::SystemOperate,
                                       Capability::SystemConfigWrite, Capability::StorageAdmin};

bool holds(const std::vector<Capability>& list, Capability capability) {
  return std::ranges::find(list, capability) != list.end();
}

// The first source that is present wins: the flag, the key variable, the token variable, then the
// stored session. With both CORVELADM_API_KEY and CORVELADM_ACCESS_TOKEN set, for instance, the
// report names the key.
Result<CredentialReport> credential_report(const ConnectionOptions& options,
                                           const std::optional<Config>& config) {
  using enum CredentialKind;
  if (options.api_key) return CredentialReport{ApiKey, "--api-key"};
  if (env_var("CORVELADM_API_KEY")) return CredentialReport{ApiKey, "CORVELADM_API_KEY"};
  if (env_var("CORVELADM_ACCESS_TOKEN"))
    return CredentialReport{AccessToken, "CORVELADM_ACCESS_TOKEN"};
  if (!config || !config->tokens) return CredentialReport{None, "none"};

  const Tokens& tokens = *config->tokens;
  auto source = fmt::format("session token from {}", TRY(Config::path()));
  // The source then reads "session token from <path> (sso via <issuer>)".
  if (const auto* sso = tokens.provider.get_if<TokenProvider::Duzazadov>())
    source = fmt::format("{} (sso via {})", source, sso->issuer);
  return CredentialReport{Session, source, tokens.access_expires_at, tokens.refresh_expires_at};
}

// A failed health request is a finding and not an error: its root cause goes into `unreachable`
// and the caller carries on. Only a client that cannot be made is returned as a failure. No token
// is passed, so the answer does not hang on the credential.
Result<> ask_server(const std::string& url, EndpointReport& endpoint) {
  const auto health = TRY(bearer_client(url, std::nullopt)).health_view().send();
  if (health) {
    endpoint.server = ServerReport{health->version, health->build, health->git_sha};
  } else {
    endpoint.unreachable = root_cause(health.error());
  }
  return {};
}

CapabilityReport capabilities_of(const admin::UserView& user) {
  CapabilityReport report;
  for (auto capability : CAPABILITIES) {
    // Root holds everything whatever its list says. A user who is not root and lists only
    // SystemRead gets that one under `granted` and the other three under `not_granted`.
    const bool granted = user.is_root || holds(user.capabilities, capability);
    (granted ? report.granted : report.not_granted).push_back(capability);
  }
  return report;
}

// Needs report.credential to be filled already, because the principal's kind is taken from it. On
// failure the report's principal and capabilities are left as they were.
Result<> ask_principal(const ConnectionOptions& options, Report& report) {
  const auto [client, session] = TRY(Session::connect(options));
  const auto me = TRY(client.current_user_view().send().context("GET /v1/me"));

  // The server answers 404 to those who may not read system users.
  auto user = client.system_user_view().user_id(me.id).send();
  // A 404 is let through: the principal is still reported, but without capabilities. Other
  // failures end here, before anything is stored in the report.
  if (!user && client::error_status(user.error()) != 404)
    return user.error().context("GET /v1/system/users/{user_id}");

  const auto* login = me.federated ? "federated login" : "local password login";
  report.principal = {
      .id = me.id,
      .username = me.username,
      .kind = report.credential.kind == CredentialKind::ApiKey ? "api key" : login,
      .root = user && user->is_root,
      .federated = me.federated,
      .tenant_id = me.tenant_id,
      .silo_id = me.silo_id,
  };
  if (user) report.capabilities = capabilities_of(*user);
  return {};
}

std::string credential_text(const CredentialReport& credential) {
  switch (credential.kind) {
    case CredentialKind::ApiKey:
      return "api key from " + credential.source;
    case CredentialKind::AccessToken:
      return "access token from " + credential.source;
    case CredentialKind::Session:
      return credential.source;
    case CredentialKind::None:
      return "none; run `corveladm login`";
  }
  // Each kind returns above. A new kind needs its own case, since reaching this line is undefined
  // behaviour.
  std::unreachable();
}

// Uses only the parts of the report that are filled without a request, as it runs before the
// server is asked.
void print_local(const Report& report) {
  println("endpoint:      {}", report.endpoint.url);
  println("  client:      {}", report.endpoint.client);
  println("credential:    {}", credential_text(report.credential));
  println("scope defaults:");
  println("  silo:        {}", text_or(report.scope.silo, "-"));
  println("  tenant:      {}", text_or(report.scope.tenant, "-"));
  println("  project:     {}", text_or(report.scope.project, "-"));
}

void print_expiry(const CredentialReport& credential, Time now) {
  if (credential.kind == CredentialKind::ApiKey) {
    println("  expires:     n/a");
    println("  scope:       unknown (not reported by the server)");
  }
  // Ends the api key case too, as its expiry times are empty. For an access token or no credential
  // nothing is printed at all.
  if (!credential.expires_at || !credential.refresh_expires_at) return;

  const Time access = *credential.expires_at, refresh = *credential.refresh_expires_at;
  // Both comparisons are strict, so a token that expires at this very moment counts as expired.
  // With now at 12:00:00, access until 12:00:00 and refresh until 13:00:00, the line says that the
  // access token has expired and that refresh is valid for an hour.
  println("  expires:     {}; {}",
          access > now
              ? fmt::format("in {} ({})", took(access.seconds_since(now)), rfc3339s(access))
              : fmt::format("expired {} ago; run `corveladm login`", age(access, now)),
          refresh > now ? "refresh valid for " + took(refresh.seconds_since(now))
                        : "refresh token expired too");
}

void print_principal(const PrincipalReport& principal) {
  println("principal:     {} (user {})", principal.username, principal.id);
  println("  kind:        {:28}  root: {:4} federated: {}", principal.kind, yes_no(principal.root),
          yes_no(principal.federated));
  // 36 is the length of a hyphenated uuid, so the silo stays in its column when the tenant is "-".
  println("  tenant:      {:36}  silo: {}", text_or(principal.tenant_id, "-"),
          text_or(principal.silo_id, "-"));
}

void print_capabilities(const PrincipalReport& principal,
                        const std::optional<CapabilityReport>& capabilities) {
  // The state left by a 404 on the system user record, which is not the same as holding no
  // capabilities.
  if (!capabilities) {
    println(
        "capabilities:  not visible to this credential (SystemRead required; ask an operator to "
        "run `corveladm system user show {}`)",
        principal.username);
    return;
  }

  println("capabilities:");
  const auto* granted = principal.root ? "granted (root)" : "granted";
  for (auto capability : CAPABILITIES) {
    println("  {:19} {}", wire_name(capability),
            holds(capabilities->granted, capability) ? granted : "not granted");
  }
}

void print_remote(const Report& report, Time now) {
  print_expiry(report.credential, now);

  if (report.principal) {
    print_principal(*report.principal);
  } else {
    println("principal:     not available (no valid session)");
  }

  if (const auto& server = report.endpoint.server) {
    println("server:        corveld {} (build {}, git {})", server->version, server->build,
            server->git_sha);
  } else {
    println("server:        unreachable ({})", report.endpoint.unreachable.value_or("unknown"));
  }

  // Without a principal there is no user name to put into the hint, and no capabilities either.
  if (report.principal) print_capabilities(*report.principal, report.capabilities);
}

Result<> run(Context& ctx) {
  auto config = TRY(Config::load().context("load config"));
  const auto url = TRY(remote_endpoint(ctx.connection, config));
  Report report{
      .endpoint = {.url = shown_endpoint(url), .client = fmt::format("{} {}", PROGRAM, VERSION)},
      .credential = TRY(credential_report(ctx.connection, config)),
      .scope = config ? config->scope : ScopeDefaults{},
  };

  // Settled before any request, so that the local half can be printed while the server has yet to
  // answer.
  const bool is_text = TRY(ctx.output.is_table());
  if (is_text) print_local(report);

  TRY(ask_server(url, report.endpoint));
  // The result is kept rather than returned at once, so that the credential is read again and the
  // remote half printed even when identification fails.
  const auto identified = ask_principal({url, ctx.connection.api_key}, report);

  // Asking may have refreshed the stored tokens.
  config = TRY(Config::load().context("load config"));
  report.credential = TRY(credential_report(ctx.connection, config));

  if (is_text) print_remote(report, ctx.clock.now());
  // By now the text report is out, so the error follows it. For JSON or YAML nothing has been
  // written yet, and a failure here or an unreachable server ends the command without a record.
  TRY(identified);
  if (!report.endpoint.server) return fail("the server at {} is unreachable", report.endpoint.url);
  TRY(emit(ctx.output, report));
  return {};
}

}  // namespace
}  // namespace corveladm::commands::whoami

namespace corveladm::commands {

// constinit has the table entry built at compile time, so a group that refers to it does not
// depend on the order in which files are initialised.
constinit const Command WHOAMI = command<whoami::run>(
    "whoami",
    "Who you are to this cluster: principal, endpoint, credential, capabilities, scope defaults");

}  // namespace corveladm::commands
