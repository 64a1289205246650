// For a wait that can outlast the access token with which it began.
//
//   auto reply = client->operation_view().operation_id(id).send();
//   if (!reply && credential_refused(reply.error()) && TRY(client.renew())) continue;
#pragma once

#include "corvel-base/secret.hpp"
#include "corveladm/names.hpp"

namespace corveladm {

/// Whether the failure is a reply of 401 or 403.
bool credential_refused(const Error& error);

class RenewingClient {
 public:
  explicit RenewingClient(Client client) : client_(std::move(client)) {}

  const Client* operator->() const { return &client_; }

  /// Goes on with the credential that a new command would present at the same endpoint, which
  /// refreshes a stored token that has run out. Gives false if that is the token of the last
  /// renewal, so that trying again is of no use.
  Result<bool> renew();

 private:
  Client client_;
  std::optional<Secret> renewed_token_;
};

}  // namespace corveladm
