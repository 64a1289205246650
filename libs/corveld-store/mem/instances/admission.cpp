// Admission proofs: evidence that a tenant met what its silo asks before it may provision, each
// moving the tenant's standing on by one billing epoch with its audit entry.
#include "corveld-store/mem/instances/instances.hpp"
#include "corveld-store/mem/routines/fenced_standing.hpp"

namespace corvel::store::mem {

Result<TenantStanding> MemInstances::apply_admission_proof(
    const Uuid& tenant_id, AdmissionProof proof, StandingActor actor,
    std::optional<uint64_t> expected_billing_epoch, AuditOutboxEntry audit) {
  return frame_.change(
      writes("apply_admission_proof"), [&](Inner& inner) -> Result<TenantStanding> {
        const Time now = frame_.now();
        TenantStanding standing =
            TRY(fenced_standing(inner, tenant_id, expected_billing_epoch, now));
        TenantStanding after = advance_standing(std::move(standing), proof, std::move(actor), now);
        TRY(file_standing(inner, after, std::move(audit)));
        return after;
      });
}

}  // namespace corvel::store::mem
