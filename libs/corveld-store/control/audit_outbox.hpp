// An audit event recorded together with the store change it describes, kept until a deliverer has
// sent it on. The store files it under its own id and never looks inside it.
#pragma once

#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/value.hpp"

namespace corvel::store {

struct AuditOutboxEntry {
  Uuid id;
  /// What the audited write recorded, as its writer built it.
  record::Value payload;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::store
