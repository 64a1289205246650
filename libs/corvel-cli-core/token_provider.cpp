/*
 * Describes the token provider to the record library as a union told apart by "kind".
 */
#include "corvel-cli-core/token_provider.hpp"

#include "corvel-record/table.hpp"

namespace corvel::cli {

CORVEL_RECORD(TokenProvider::Duzazadov, FIELD(issuer), FIELD(client_id));
CORVEL_UNION(TokenProvider, internal("kind"), ALTERNATIVE(Corveld, "corveld"),
             ALTERNATIVE(Duzazadov, "duzazadov"));

}  // namespace corvel::cli
