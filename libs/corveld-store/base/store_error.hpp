// The error of every store operation, and of the rules that refuse a change: the caller tells the
// cases apart with `error.find<StoreError>()` and shows its one-line text.
//
//   return Error::of(StoreError{StoreError::NameTaken{name}});
//   return conflict("range mtu {} exceeds the nic tag's {}", mtu, tag_mtu);
//
// The store has no case of its own for malformed input: a failed text check is a `Conflict`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "corvel-base/error.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/base/invalid_input.hpp"
#include "corveld-store/base/limits.hpp"
#include "corveld-store/base/load_balancer_state.hpp"
#include "corveld-store/base/sandbox_state.hpp"

namespace corvel::store {

struct StoreError {
  struct NotFound {};
  struct Conflict {
    std::string text;
  };
  struct NameTaken {
    std::string text;
  };
  struct Backend {
    std::string text;
  };
  struct FencedOut {
    std::string saga;
  };
  struct PinConflict {
    std::string text;
  };
  struct CnCapacityExhausted {
    Uuid cn;
    std::string detail;
  };
  struct AlreadyExists {
    std::string text;
  };
  struct ScanLimitExceeded {
    size_t rows;
    std::string what;
  };
  struct LimitExceeded {
    Dimension dimension;
    LimitSource source;
    uint64_t limit, in_use, requested;
    /// A fixed limit of the service that no dimension names ("sandbox_templates"): shown in
    /// place of the dimension when set.
    std::string_view service_limit = {};
  };
  struct TenantMayNotProvision {
    Uuid tenant;
  };
  struct SiloLimitsNotConfigured {
    Uuid silo;
  };
  struct UsageAccountingUnavailable {
    Uuid tenant;
  };
  struct ExternalPoolExhausted {
    std::string text;
  };
  struct SubnetExhausted {
    Uuid subnet;
  };
  struct NotExternalSubnet {
    Uuid subnet;
  };
  struct ExternalSubnetOverlap {
    std::string text;
  };
  struct NicTagInUse {
    Uuid nic_tag;
  };
  struct NicTagNotProvided {
    Uuid cn, nic_tag;
  };
  struct MeteringSummaryTooLarge {
    std::string text;
  };
  struct Sandbox {
    Uuid id;
    SandboxRefusal refusal;
  };
  struct LoadBalancer {
    Uuid id;
    LoadBalancerRefusal refusal;
  };

  /// The cases in their fixed order; `kind.index()` is a case's number.
  std::variant<NotFound, Conflict, NameTaken, Backend, FencedOut, PinConflict, CnCapacityExhausted,
               AlreadyExists, ScanLimitExceeded, LimitExceeded, TenantMayNotProvision,
               SiloLimitsNotConfigured, UsageAccountingUnavailable, ExternalPoolExhausted,
               SubnetExhausted, NotExternalSubnet, ExternalSubnetOverlap, NicTagInUse,
               NicTagNotProvided, MeteringSummaryTooLarge, Sandbox, LoadBalancer>
      kind;

  /// A failed text check, as the conflict that reads "conflict: " and its text.
  static StoreError from(InvalidInput input);

  template <class Case>
  bool is() const {
    return std::holds_alternative<Case>(kind);
  }
  template <class Case>
  const Case* get_if() const {
    return std::get_if<Case>(&kind);
  }

  std::string to_string() const;
  std::string message() const { return to_string(); }
};

/// `Error::of(StoreError{StoreError::Conflict{...}})` with a formatted text.
template <class... Args>
Error conflict(fmt::format_string<Args...> format, Args&&... args) {
  return Error::of(
      StoreError{StoreError::Conflict{fmt::vformat(format, fmt::make_format_args(args...))}});
}

/// The error as a store error: one that carries a `StoreError` stays as it is, a failed text check
/// becomes its conflict, and any other refusal a conflict with its message.
Error as_store_error(const Error& error);

}  // namespace corvel::store
