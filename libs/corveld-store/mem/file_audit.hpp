// How a change files an audit event: the caller builds the entry, with an id drawn before the
// lock, and files it within the same lock hold as the change it records. A body checks everything
// before it changes anything, so a refused change files nothing.
#pragma once

#include "corveld-store/control/audit_outbox.hpp"
#include "corveld-store/mem/inner.hpp"

namespace corvel::store::mem {

/// Files `entry` in the audit outbox under its own id.
void file_audit(Inner& inner, AuditOutboxEntry entry);

}  // namespace corvel::store::mem
