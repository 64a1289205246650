// The typed cause of every failure of capability tokens, file-slice tokens and write receipts. A
// sequence of checks reports only the first that fails.
#pragma once

#include <string>
#include <utility>

#include "corvel-base/error.hpp"

namespace corvel::dorva {

enum class CapabilityTokenError {
  Io,
  KeyFileLength,
  InvalidMac,
  UnrecognisedIssuerKey,
  UnsupportedVersion,
  UndefinedPermissionBits,
  NoPermissions,
  DomainMismatch,
  ResourceMismatch,
  TenantShardMismatch,
  SiloMismatch,
  ProjectMismatch,
  UserMismatch,
  RegionMismatch,
  InsufficientPermissions,
  Expired,
  NotYetValid,
  TtlTooLong,
  InvalidTimeWindow,
  BeforeEpoch,
  TimestampOverflow,
  Serialization,
  NotATarget,
  InvalidSliceGrant,
  OperationNotGranted,
  WrongRecord,
  PayloadTooLarge,
  ReceiptMismatch,
  DuplicateReceipt,
};

/// As `fail`, with the reason for `Error::find<CapabilityTokenError>`.
template <class... Args>
Error refuse(CapabilityTokenError reason, fmt::format_string<Args...> format, Args&&... args) {
  return Error::of(reason, fmt::vformat(format, fmt::make_format_args(args...)));
}

}  // namespace corvel::dorva
