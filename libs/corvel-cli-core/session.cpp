#include "corvel-cli-core/session.hpp"

#include "corvel-record/table.hpp"

namespace corvel::cli {

CORVEL_RECORD(TokenResponse, FIELD(access_token), FIELD(refresh_token), FIELD(expires_in));

}  // namespace corvel::cli
