/*
 * Describes three records by their named fields, with a flattened map taking the members that no
 * named field claims.
 */
#include "corveld-store/infra/opaque_records.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_RECORD(CertRenewalGrant, FIELD(id), FIELD(rest).flatten());
CORVEL_RECORD(InfraZoneCertsSeed, FIELD(id), FIELD(rest).flatten());
CORVEL_RECORD(ImageObjectStore, FIELD(access_key_id), FIELD(bucket), FIELD(endpoint), FIELD(region),
              FIELD(secret_access_key), FIELD(rest).flatten());

}  // namespace corvel::store
