// The two services that keep a silo's sign-in: the identity service has its realm and clients, and
// the control plane the issuer that it trusts for the silo. Each side renews its token by itself.
#pragma once

#include "corvel-admin-client/types/tenancy.hpp"
#include "corveladm/context.hpp"
#include "corveladm/identity/directory.hpp"
#include "corveladm/identity/renewing.hpp"
#include "corveladm/identity/resend.hpp"

namespace corveladm::commands::sso {

using Bindings = std::vector<admin::SiloIssuerBinding>;

class Backend {
 public:
  static Result<Backend> connect(Context& ctx, std::string_view purpose);

  Result<admin::Silo> resolve_silo(const Ref& silo);

  /// Gives nothing only when the service says in so many words that the silo has none.
  Result<std::optional<RealmView>> silo_realm(Uuid silo);
  Result<RealmView> create_silo_realm(Uuid silo);

  Result<std::vector<ClientView>> clients(Uuid realm) { return directory_.clients(realm); }
  Sent<Result<ClientView>> create_client(Uuid realm, const NewClient& client);

  Result<Bindings> bindings();
  Result<> bind(Uuid silo, const std::string& issuer_url);

 private:
  Backend(RenewingCorveld corveld, Directory directory, Clock& clock)
      : corveld_(std::move(corveld)), directory_(std::move(directory)), clock_(clock) {}

  RenewingCorveld corveld_;
  Directory directory_;
  Clock& clock_;
};

}  // namespace corveladm::commands::sso
