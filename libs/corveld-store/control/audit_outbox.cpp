/*
 * Describes the outbox entry's two fields, id and payload, to the record library.
 */
#include "corveld-store/control/audit_outbox.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_RECORD(AuditOutboxEntry, doc("An audit record waiting in the store's outbox."), FIELD(id),
              FIELD(payload));

}  // namespace corvel::store
