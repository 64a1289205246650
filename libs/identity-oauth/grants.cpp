/*
 * Binds both grant replies to the record layer by listing their fields, so a field added to a
 * struct belongs in its list too.
 */
#include "identity-oauth/grants.hpp"

#include "corvel-record/table.hpp"

namespace corvel::oauth {

CORVEL_RECORD(TokenGrantResponse, FIELD(access_token), FIELD(token_type), FIELD(expires_in),
              FIELD(refresh_token), FIELD(id_token), FIELD(scope));

CORVEL_RECORD(DeviceAuthorizationResponse, FIELD(device_code), FIELD(user_code),
              FIELD(verification_uri), FIELD(verification_uri_complete), FIELD(expires_in),
              FIELD(interval));

}  // namespace corvel::oauth
