/*
 * Ties the configuration document to its JSON form through one field table, which serves both
 * writing and reading.
 */
#include "corvel-nat-config/nat_zone_config.hpp"

#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"

namespace corvel::nat {

// Field order here is the order of the written members and of the array form's elements.
// `deny_unknown` makes a misspelt member an error instead of dropping it silently.
CORVEL_RECORD(NatZoneConfig, deny_unknown, omit_absent, short_arrays, FIELD(schema_version),
              FIELD(nat_gateway_id), FIELD(generation), FIELD(placement_epoch),
              FIELD(internal_interface), FIELD(external_interface), FIELD(public_address),
              FIELD(vpc_cidrs), FIELD(snat_sources), FIELD(forbidden_dst), FIELD(state_max),
              FIELD(port_range), FIELD(internal_mtu), FIELD(external_mtu), FIELD(egress));

Result<std::string> to_json(const NatZoneConfig& config) {
  return record::to_json(config);
}

Result<NatZoneConfig> from_json(std::string_view text) {
  return record::from_json<NatZoneConfig>(text);
}

}  // namespace corvel::nat
