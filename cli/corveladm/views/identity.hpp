// The layouts of the identity service's realms, users and OAuth clients.
#pragma once

#include "corvel-cli-core/show.hpp"
#include "corvel-cli-core/view.hpp"
#include "corveladm/names.hpp"
#include "duzazadov-client/types/clients.hpp"
#include "duzazadov-client/types/realms.hpp"
#include "duzazadov-client/types/users.hpp"

namespace corveladm::views {

extern const View<identity::ClientView> OAUTH_CLIENT;

Fields oauth_client_show(const identity::ClientView& client);
Fields realm_show(const identity::RealmView& realm);

/// Without `shows_mfa`, the service does not report authenticators, so none is not "none".
Fields realm_user_show(const identity::UserView& user, bool shows_mfa = true);

}  // namespace corveladm::views
