// Readers of the sensor listings: `sensor list` (the threshold sensors, with a short role each),
// `sdr elist compact` (the discrete sensors of six display groups) and `sdr info`.
//
// They never fail: a line that does not fit is left out.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "corveld-cn-platform/vesprix/ipmi/model.hpp"

namespace corvel::cn_platform {

/// A sensor with a numeric reading in °C, RPM, V, A or W, in line order. Lines named just "Temp"
/// are the processors, numbered from 1.
std::vector<ThresholdSensor> parse_sensor_list(std::string_view text);

/// The discrete sensors of the groups "Redundancy", "Memory · RAS", "Power rails", "Presence",
/// "CPU · IO" and "Batteries"; a name seen before is told apart by its entity.
std::vector<DiscreteSensor> parse_sdr_compact(std::string_view text);

/// The first "Record Count", or 0.
uint32_t parse_sdr_record_count(std::string_view text);

}  // namespace corvel::cn_platform
