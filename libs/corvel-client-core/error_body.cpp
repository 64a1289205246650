/*
 * Describes the error body to the record library under the name "Error".
 */
#include "corvel-client-core/error_body.hpp"

#include "corvel-record/table.hpp"

namespace corvel::client {

CORVEL_RECORD(ErrorBody, named("Error"), doc("Error information from a response."), omit_absent,
              FIELD(error_code), FIELD(message), FIELD(request_id));

}  // namespace corvel::client
