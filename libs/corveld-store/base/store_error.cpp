/*
 * Turns store errors into one-line text and brings other errors into the store's own type.
 * to_string visits the variant and picks the wording by the case it holds. as_store_error passes
 * on an Error that already carries a StoreError and wraps the text of anything else in a Conflict,
 * using from for failed text checks. Code above the store therefore needs to look for one error
 * type only.
 */
#include "corveld-store/base/store_error.hpp"

#include "corvel-record/described.hpp"

namespace corvel::store {

// Only the rendered text is kept, not the InvalidInput. The prefix is added later by to_string, so
// an input error reading "x" is shown as "conflict: x".
StoreError StoreError::from(InvalidInput input) {
  return {Conflict{input.to_string()}};
}

// LimitExceeded is the one case with a choice inside: a non-empty service_limit replaces the wire
// name of the dimension. With in_use 8, requested 4 and limit 10 its text ends in "8 in use plus 4
// requested exceeds 10".
std::string StoreError::to_string() const {
  using E = StoreError;
  return std::visit(
      [](const auto& error) -> std::string {
        using T = std::decay_t<decltype(error)>;
        // The chain is resolved at compile time for each case, and the last else takes what is
        // left, which is LoadBalancer. A new case without a branch of its own ends up there too:
        // it compiles only if it has id and refusal members, and then reads as a load balancer.
        if constexpr (std::is_same_v<T, E::NotFound>)
          return "not found";
        else if constexpr (std::is_same_v<T, E::Conflict>)
          return fmt::format("conflict: {}", error.text);
        else if constexpr (std::is_same_v<T, E::NameTaken>)
          return fmt::format("name taken: {}", error.text);
        else if constexpr (std::is_same_v<T, E::Backend>)
          return fmt::format("store backend error: {}", error.text);
        else if constexpr (std::is_same_v<T, E::FencedOut>)
          return fmt::format("fenced out: saga {} has been adopted by another SEC", error.saga);
        else if constexpr (std::is_same_v<T, E::PinConflict>)
          return fmt::format("pin conflict: {}", error.text);
        else if constexpr (std::is_same_v<T, E::CnCapacityExhausted>)
          return fmt::format("cn-capacity exhausted on {}: {}", error.cn, error.detail);
        else if constexpr (std::is_same_v<T, E::AlreadyExists>)
          return fmt::format("already exists: {}", error.text);
        else if constexpr (std::is_same_v<T, E::ScanLimitExceeded>)
          return fmt::format("scan limit exceeded ({} rows): {}", error.rows, error.what);
        else if constexpr (std::is_same_v<T, E::LimitExceeded>)
          return fmt::format("{} limit exceeded ({}): {} in use plus {} requested exceeds {}",
                             error.service_limit.empty() ? record::wire_name(error.dimension)
                                                         : error.service_limit,
                             record::declared_name(error.source), error.in_use, error.requested,
                             error.limit);
        else if constexpr (std::is_same_v<T, E::TenantMayNotProvision>)
          return fmt::format("tenant {} may not provision", error.tenant);
        else if constexpr (std::is_same_v<T, E::SiloLimitsNotConfigured>)
          return fmt::format("limits for silo {} are not configured", error.silo);
        else if constexpr (std::is_same_v<T, E::UsageAccountingUnavailable>)
          return fmt::format("usage accounting unavailable for tenant {}", error.tenant);
        else if constexpr (std::is_same_v<T, E::ExternalPoolExhausted>)
          return fmt::format("external address pool exhausted: {}", error.text);
        else if constexpr (std::is_same_v<T, E::SubnetExhausted>)
          return fmt::format("subnet {} has no free addresses", error.subnet);
        else if constexpr (std::is_same_v<T, E::NotExternalSubnet>)
          return fmt::format("subnet {} is not an external network", error.subnet);
        else if constexpr (std::is_same_v<T, E::ExternalSubnetOverlap>)
          return fmt::format("external subnet CIDR overlaps existing: {}", error.text);
        else if constexpr (std::is_same_v<T, E::NicTagInUse>)
          return fmt::format("nic tag {} is still in use", error.nic_tag);
        else if constexpr (std::is_same_v<T, E::NicTagNotProvided>)
          return fmt::format("CN {} does not provide nic_tag {}", error.cn, error.nic_tag);
        else if constexpr (std::is_same_v<T, E::MeteringSummaryTooLarge>)
          return fmt::format("metering summary exceeds storage limits: {}", error.text);
        else if constexpr (std::is_same_v<T, E::Sandbox>)
          return fmt::format("sandbox {} {}", error.id, error.refusal);
        else
          return fmt::format("load balancer {} {}", error.id, error.refusal);
      },
      kind);
}

// The StoreError test comes first so that a specific case such as NameTaken keeps its type instead
// of being flattened to a Conflict.
Error as_store_error(const Error& error) {
  if (error.find<StoreError>()) return error;
  if (const auto* input = error.find<InvalidInput>()) return Error::of(StoreError::from(*input));
  // Only the joined message survives here; a caller can no longer find the original error type in
  // the result.
  return Error::of(StoreError{StoreError::Conflict{error.joined()}});
}

}  // namespace corvel::store
