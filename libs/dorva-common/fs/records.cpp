/*
 * Lays down the tables for file-slice grants, claims, tokens and receipts, and the rules that a
 * claim must meet by itself, with no key, request or clock at hand. `validate_fs_claim` runs those
 * rules in turn and stops at the first failure. `permission_of` ties each operation to its one
 * permission bit, and the node's verifier compares tokens through it too.
 */
#include "dorva-common/fs/records.hpp"

#include <algorithm>
#include <unordered_set>

#include "corvel-record/table.hpp"
#include "dorva-common/fs/rules.hpp"

namespace corvel::dorva {

CORVEL_ENUM(FsSliceOp, MEMBER(Write, "Write"), MEMBER(Read, "Read"), MEMBER(Delete, "Delete"));
CORVEL_ENUM(FsQosClass, MEMBER(Interactive, "Interactive"), MEMBER(Standard, "Standard"),
            MEMBER(Bulk, "Bulk"), MEMBER(Background, "Background"));

CORVEL_RECORD(FsSliceGrant, FIELD(session_id), FIELD(max_len), FIELD(targets), FIELD(required_acks),
              FIELD(aux), FIELD(intent_generation), FIELD(qos));
CORVEL_RECORD(FsSliceClaim, FIELD(capability), FIELD(grant));
// The MACs stand outside the claim because each is computed over the claim's encoding.
CORVEL_RECORD(FsSliceToken, FIELD(claim), FIELD(macs).secret());

CORVEL_RECORD(FsReceiptBody, FIELD(key_id), FIELD(node_id), FIELD(volume_id), FIELD(tenant_shard),
              FIELD(region), FIELD(slice_id), FIELD(kind), FIELD(root), FIELD(len),
              FIELD(session_id), FIELD(intent_generation));
CORVEL_RECORD(FsWriteReceipt, FIELD(body), FIELD(mac));

namespace {

bool is_one_operation(CapabilityPermissions permissions) {
  // Goes through the operations in the enum's table, so READ (0x0001) matches, while READ with
  // WRITE (0x0003) and EVERYTHING (0x8000) match none.
  return std::ranges::any_of(record::members_of<FsSliceOp>(),
                             [&](FsSliceOp op) { return permission_of(op) == permissions; });
}

Result<> check_targets(const FsSliceGrant& grant) {
  const auto& targets = grant.targets;
  if (targets.empty() || targets.size() > MAX_FS_TARGETS) return target_count_out_of_range();
  // The set drops repeats, so three targets of which two are equal leave a size of 2. This comes
  // before the acks test, which thereby counts distinct nodes.
  if (std::unordered_set(targets.begin(), targets.end()).size() != targets.size()) {
    return invalid_slice_grant("repeated target");
  }
  if (grant.required_acks == 0 || grant.required_acks > targets.size()) {
    return invalid_slice_grant("required acks out of range");
  }
  return {};
}

}  // namespace

CapabilityPermissions permission_of(FsSliceOp op) {
  switch (op) {
    case FsSliceOp::Write:
      return {CapabilityPermissions::WRITE};
    case FsSliceOp::Read:
      return {CapabilityPermissions::READ};
    case FsSliceOp::Delete:
      return {CapabilityPermissions::DELETE};
  }
  // An operation added to the enum needs a case above, as reaching this line is undefined
  // behaviour.
  std::unreachable();
}

Result<> validate_fs_claim(const FsSliceClaim& claim) {
  const auto& [capability, grant] = claim;
  // The version comes first, since the other fields are only known to mean what is checked here
  // under that version.
  TRY(check_version_and_permissions(capability));
  if (!TRY(slice_of(capability))->kind.is_valid()) return invalid_slice_grant("invalid shard kind");
  if (!is_one_operation(capability.permissions)) {
    return invalid_slice_grant("a slice token grants exactly one operation");
  }
  TRY(check_window(capability, MAX_FS_SLICE_TTL));

  TRY(check_targets(grant));
  // A read or a delete may leave `max_len` at 0, because the verifier compares it only for writes.
  if (capability.permissions == permission_of(FsSliceOp::Write) && grant.max_len == 0) {
    return invalid_slice_grant("write with no length");
  }
  return {};
}

}  // namespace corvel::dorva
