// The typed form of a sample of the schema "corvel.sandbox_egress_denied": how many egress
// attempts were refused at one time for one instance, address, destination and means. The means
// is the sample's series; the address, destination and optional suffix form its device label,
// "{address}/{destination}" or "{address}/{destination}#{suffix}".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "corvel-base/address.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-nat-config/egress_denial.hpp"
#include "corveld-metrics/sample.hpp"

namespace corvel::metrics {

inline constexpr std::string_view EGRESS_DENIED_SCHEMA = "corvel.sandbox_egress_denied";

struct EgressDenialSample {
  nat::Destination destination;
  Uuid instance_id;
  Time timestamp;
  Ipv4Addr address;
  uint32_t count = 1;  ///< Never 0.
  std::optional<Uuid> suffix_id;
  nat::DenialVia via{};

  /// A `via` of `Unknown` is written with the series "unknown", and is not read back.
  Sample into_sample(const Uuid& cn_id) &&;

  /// None unless `sample` is a well-formed egress-denial sample; why is not said.
  static std::optional<EgressDenialSample> from_sample(const Sample& sample);
};

}  // namespace corvel::metrics
