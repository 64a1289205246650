/*
 * Converts egress denials to generic metric samples and back. `into_sample` packs the address,
 * destination and optional suffix into one device label, and `from_sample` takes that label apart
 * and checks each piece. The two must change together, since the label format is their only link.
 * The `cn_id` given when writing is not restored when reading.
 */
#include "corveld-metrics/egress_denial_sample.hpp"

#include <limits>

#include "corvel-base/text.hpp"
#include "corvel-record/described.hpp"

namespace corvel::metrics {

Sample EgressDenialSample::into_sample(const Uuid& cn_id) && {
  std::string device =
      suffix_id ? fmt::format("{}/{}#{}", address.to_string(), destination.to_string(), *suffix_id)
                : fmt::format("{}/{}", address.to_string(), destination.to_string());
  return {.schema = {std::string(EGRESS_DENIED_SCHEMA)},
          .identity = {.cn_id = cn_id,
                       .instance_id = instance_id,
                       .series = std::string(record::wire_name(via)),
                       .device = std::move(device)},
          .timestamp = timestamp,
          .datum = Datum::GaugeU64{count}};
}

std::optional<EgressDenialSample> EgressDenialSample::from_sample(const Sample& sample) {
  if (sample.schema.value != EGRESS_DENIED_SCHEMA) return std::nullopt;
  const auto& identity = sample.identity;
  if (!identity.series) return std::nullopt;
  const auto via = nat::parse_denial_via(*identity.series);
  if (!via || !identity.device) return std::nullopt;

  const auto halves = split_once(*identity.device, "/");
  if (!halves) return std::nullopt;
  std::string_view name = halves->second;
  std::optional<Uuid> suffix;
  // Without a "#" the whole remainder is the destination and the suffix stays empty. With one, a
  // suffix that is no UUID refuses the sample instead of being dropped.
  if (auto hash = split_once(name, "#")) {
    auto parsed = Uuid::parse(hash->second);
    if (!parsed) return std::nullopt;
    name = hash->first;
    suffix = *parsed;
  }

  const auto* gauge = sample.datum.get_if<Datum::GaugeU64>();
  if (!gauge || !identity.instance_id) return std::nullopt;
  auto address = Ipv4Addr::parse(halves->first);
  if (!address) return std::nullopt;
  auto destination = nat::Destination::try_from(std::string(name));
  if (!destination) return std::nullopt;
  // The gauge has 64 bits and `count` has 32. Unchecked, 4,294,967,296 would be cast to 0, which
  // `count` must not hold.
  if (gauge->value == 0 || gauge->value > std::numeric_limits<uint32_t>::max()) {
    return std::nullopt;
  }
  return EgressDenialSample{.destination = std::move(*destination),
                            .instance_id = *identity.instance_id,
                            .timestamp = sample.timestamp,
                            .address = *address,
                            .count = static_cast<uint32_t>(gauge->value),
                            .suffix_id = suffix,
                            .via = *via};
}

}  // namespace corvel::metrics
