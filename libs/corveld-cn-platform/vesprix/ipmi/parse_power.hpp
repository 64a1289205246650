// Readers of the chassis and its power: `chassis status`, `dcmi power reading`, and on Dell
// machines `delloem powermonitor`, its consumption history and `delloem mac list`.
//
// They never fail: what they cannot read keeps its start value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corveld-cn-platform/vesprix/ipmi/model.hpp"

namespace corvel::cn_platform {

/// Truncated toward zero and held to 0 to 4294967295; NaN gives 0.
uint32_t saturated_u32(double value);

/// A whole record: what the listing says, and fixed values for what no command reads.
Chassis parse_chassis_status(std::string_view text);

struct DcmiPower {
  uint32_t instantaneous = 0;  ///< watts, as are the three below
  uint32_t min = 0;
  uint32_t max = 0;
  uint32_t avg = 0;
};
DcmiPower parse_dcmi_power(std::string_view text);

struct PowerMonitor {
  std::optional<double> cumulative_kwh;
  std::optional<std::string> cumulative_since;  ///< as printed
  std::optional<uint32_t> peak_w;
  std::optional<double> peak_a;
};
PowerMonitor parse_delloem_powermonitor(std::string_view text);

/// Nothing unless at least three rows of four numbers were read.
std::optional<PowerHistory> parse_delloem_history(std::string_view text);

/// The server's ports, and the iDRAC's own address.
std::vector<NicMac> parse_delloem_mac(std::string_view text);

}  // namespace corvel::cn_platform
