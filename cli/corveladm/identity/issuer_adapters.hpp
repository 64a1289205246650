// The identity service's side of an issuer rename: its admin surface, and the proof that a new
// name already serves the realm.
#pragma once

#include "corvel-http/client.hpp"
#include "corveladm/identity/issuer.hpp"
#include "duzazadov-client/client.hpp"

namespace corveladm {

class DuzazadovAdmin final : public IssuerAdmin {
 public:
  explicit DuzazadovAdmin(identity::Client client) : client_(std::move(client)) {}

  Result<RealmView> realm(Uuid realm) override;
  Result<RealmView> rename(Uuid realm, std::string_view issuer_base,
                           std::optional<uint32_t> grace) override;

 private:
  identity::Client client_;
};

/// Asks the new name itself, over a client that carries no credential.
class HttpNameServed final : public NameServed {
 public:
  explicit HttpNameServed(http::Client http) : http_(std::move(http)) {}

  Result<> prove_serving(std::string_view base, Uuid realm, std::string_view current) override;

 private:
  http::Client http_;
};

}  // namespace corveladm
