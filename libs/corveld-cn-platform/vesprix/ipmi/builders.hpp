// The records that the hardware report derives from several readings: its power supplies and the
// server's identity.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "corveld-cn-platform/vesprix/ipmi/model.hpp"
#include "corveld-cn-platform/vesprix/ipmi/parse_bmc.hpp"

namespace corvel::cn_platform {

/// PS1 and PS2 from the supplies' voltage and current sensors and the present FRU devices of
/// kind "psu"; a slot with neither a voltage nor a model is left out.
std::vector<Psu> build_psus(const std::vector<ThresholdSensor>& sensors,
                            const std::vector<FruDevice>& fru);

/// The rated watts of a supply's model, "PWR SPLY,750W,RDNT" giving 750; 0 without one.
uint32_t rated_watts(std::string_view model);

Identity build_identity(const McInfo& controller, const std::vector<FruDevice>& fru,
                        std::string_view bmc_ip, std::string bios, uint32_t sdr_records,
                        std::string_view fru_text);

}  // namespace corvel::cn_platform
