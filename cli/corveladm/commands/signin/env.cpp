#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/signin/commands.hpp"
#include "corveladm/session/config.hpp"
#include "corveladm/session/session.hpp"

namespace corveladm::commands {
namespace {

/// In double quotes, with nothing left that a shell would expand: a token is the server's text.
std::string shell_quoted(std::string_view value) {
  return replace_all(replace_all(quote(value), "$", "\\$"), "`", "\\`");
}

void export_if_set(std::string_view name, std::optional<Uuid> id) {
  if (id) println("export {}={}", name, *id);
}

Result<> env(Context& ctx) {
  const Session& session = *TRY(ctx.session());
  println("export CORVELADM_ENDPOINT={}", shell_quoted(session.base_url()));
  if (session.token())
    println("export CORVELADM_ACCESS_TOKEN={}", shell_quoted(session.token()->expose()));

  const auto scope = TRY(ScopeDefaults::stored());
  export_if_set("CORVELADM_SILO", scope.silo);
  export_if_set("CORVELADM_TENANT", scope.tenant);
  export_if_set("CORVELADM_PROJECT", scope.project);

  println("# eval \"$(corveladm env)\" to load these into the current shell");
  return {};
}

}  // namespace

constinit const Command ENV =
    command<env>("env", "Print shell `export` lines for the current session");

}  // namespace corveladm::commands
