/*
 * Describes the admin API's records to the record library, which reads and writes their JSON from
 * these tables. The order of the fields is part of the format: keys are written in it, and records
 * with `short_arrays` are also read from arrays by position.
 */
#include "dorvad-client/types.hpp"

#include "corvel-record/table.hpp"

namespace corvel::dorvad {

// A reply may leave out the defaulted fields, which then keep the values set in the struct.
CORVEL_RECORD(Workspace, short_arrays, FIELD(name), FIELD(created_at), FIELD(description),
              FIELD(quota_bytes), FIELD(quota_objects), FIELD(used_bytes).defaulted(),
              FIELD(used_objects).defaulted(), FIELD(usage_backfilled).defaulted(),
              FIELD(tenant_uuid), FIELD(silo_id), FIELD(tenant_shard).defaulted(),
              FIELD(region).defaulted());

// A quota that is not set is left out of the body instead of being written as null.
CORVEL_RECORD(WorkspaceQuotaRequest, omit_absent, FIELD(quota_bytes), FIELD(quota_objects),
              FIELD(clear_quota_bytes).omit_empty(), FIELD(clear_quota_objects).omit_empty());

CORVEL_RECORD(AccessKey, short_arrays, omit_absent, FIELD(access_key_id), FIELD(user),
              FIELD(created_at), FIELD(status), FIELD(secret_access_key).secret(),
              FIELD(workspace).defaulted());

CORVEL_ENUM(ScopeLevel, MEMBER(Read, "read"), MEMBER(ReadWrite, "readwrite"), MEMBER(Full, "full"));
CORVEL_RECORD(ScopeEntry, omit_absent, FIELD(bucket), FIELD(level), FIELD(key_prefix));
CORVEL_RECORD(ScopedAccessKeyRequest, FIELD(scope));

}  // namespace corvel::dorvad
