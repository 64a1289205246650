/*
 * Decides whether the answers and their plan leave the sign-in service without a name it can keep,
 * and records whether someone accepted that. The refusal is worked out afresh from the answers and
 * the plan; an acceptance counts only while such a refusal stands. The decision is kept in the
 * state directory as a marker file whose presence is the whole record.
 */
#include "corvel-setupd/service/install/issuer.hpp"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "corvel-base/text.hpp"
#include "corvel-config-core/codes.hpp"

namespace corvel::setupd::issuer {
namespace {

config::Finding refusal(std::string path, std::string message) {
  return {.code = std::string(config::codes::INSTALLER_SSO_ISSUER_UNNAMED.name),
          .severity = config::Severity::Error,
          .path = std::move(path),
          .message = std::move(message)};
}

}  // namespace

std::optional<config::Finding> issuer_refusal(const config::Answers& answers,
                                              const config::Plan& plan) {
  // The cases go from the strongest excuse down: no datacenter, then a certified name through
  // acme, then a private admin network, where a console name or a LAN in the plan is enough.
  if (!answers.datacenter) return std::nullopt;
  const auto& definition = answers.datacenter->definition;
  if (definition.dns && definition.dns->acme && definition.dns->acme->enabled) return std::nullopt;
  const auto admin = plan.networks.find("admin");
  if (admin != plan.networks.end() && admin->second.host_private) {
    // A name of spaces alone counts as no name.
    const bool named =
        definition.console && definition.console->name && !trim(*definition.console->name).empty();
    if (named || plan.lan) return std::nullopt;
    return refusal("/datacenter/console/name",
                   fmt::format("the sign-in (SSO) service needs a name to be reached by, and this "
                               "datacenter names no console: name it in console.name (for "
                               "example {})",
                               config::DEFAULT_CONSOLE_NAME));
  }
  return refusal(
      "/datacenter/dns",
      "the sign-in (SSO) service needs a certified DNS name: without a dns block with acme "
      "enabled it could only be this machine's address, which the founder pivot retires, losing "
      "SSO. Declare dns with acme enabled; the installer cannot accept the plaintext issuer a lab "
      "install by hand can");
}

bool accepts_insecure_issuer(const config::Answers& answers, const config::Plan& plan,
                             bool accepted) {
  // An acceptance given for answers that need none yields false, so it does not carry an insecure
  // issuer into an install that has a proper name.
  return accepted && issuer_refusal(answers, plan).has_value();
}

Result<> keep_acceptance(const Path& state_dir, bool accepts) {
  const Path path = state_dir / ACCEPTANCE_FILE;
  if (accepts) {
    // The file stays empty; creating it again over an existing one changes nothing.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
      return last_os_error().context(fmt::format("keep the issuer acceptance in {}", path));
    ::close(fd);
    return {};
  }
  // A marker that is already gone is the wanted outcome, not a failure.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    return last_os_error().context(fmt::format("remove {}", path));
  return {};
}

bool acceptance_kept(const Path& state_dir) {
  std::error_code error;
  // With the error code argument a failed lookup does not throw; it gives false, which reads as
  // not accepted.
  return std::filesystem::exists(state_dir / ACCEPTANCE_FILE, error);
}

}  // namespace corvel::setupd::issuer
