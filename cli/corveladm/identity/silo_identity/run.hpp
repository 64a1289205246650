// Carrying out a sign-in plan. The services may have changed since the survey, so each step reads
// again what it depends on, and stops when the ground has moved. A secret is on disk before it is
// registered, where a later run finds it.
#pragma once

#include "corveladm/identity/silo_identity/plan.hpp"
#include "corveladm/identity/silo_identity/report.hpp"

namespace corveladm::commands::sso {

class SignInRun {
 public:
  SignInRun(Backend& backend, const Survey& survey, const SignInPlan& plan);

  /// One for each step. They refer to this run.
  Procedures procedures();

  const Progress& progress() const { return progress_; }

 private:
  /// The secret file of the portal or the registrar.
  struct SecretSource {
    Path path;
    bool left;  ///< By an earlier run.

    std::string line() const;
  };

  std::string summary_line(SignInStep step) const;
  Result<> execute(SignInStep step);

  Result<> create_realm();
  Result<> bind();
  Result<> register_cli();
  Result<> register_portal();
  Result<> check_portal();
  Result<> register_registrar();
  Result<> check_registrar();

  /// A client, and the secret that it is known to hold.
  struct Holder {
    ClientView client;
    Secret secret;
  };

  Result<Uuid> trusted_realm();
  Result<Holder> register_confidential(const ClientFinding& wanted, ClientKindInput kind,
                                       const SecretSource& source);
  Result<ClientView> current(const ClientView& planned);
  Result<std::optional<Holder>> confirmed(const ClientView& client, ClientKindInput kind,
                                          const Path& file);
  Result<> write_entry(const Holder& registrar);

  Backend& backend_;
  const Survey& survey_;
  const SignInPlan& plan_;
  const SecretSource portal_source_, registrar_source_;
  const Path entry_;
  Progress progress_;
};

}  // namespace corveladm::commands::sso
