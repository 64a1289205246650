/*
 * Turns sensor readings, FRU devices and controller data into the list of power supplies and the
 * server's identity. The inputs must already have been read, and gaps in them become zeros, empty
 * strings or an absent value. build_psus passes the FRU model it picks to rated_watts, while
 * build_identity also searches the raw FRU text for the service tag.
 */
#include "corveld-cn-platform/vesprix/ipmi/builders.hpp"

#include <algorithm>
#include <cmath>

#include "corvel-base/text.hpp"
#include "corveld-cn-platform/vesprix/ipmi/parse_power.hpp"

namespace corvel::cn_platform {
namespace {

// The first sensor with this role wins. A missing one reads as 0.0, which the caller cannot tell
// from a real zero.
double reading(const std::vector<ThresholdSensor>& sensors, std::string_view role) {
  const auto found = std::ranges::find(sensors, role, &ThresholdSensor::role);
  return found == sensors.end() ? 0.0 : found->value;
}

std::optional<std::string> service_tag(std::string_view fru_text) {
  for (const auto line : lines(fru_text)) {
    const auto halves = split_once(line, ":");
    if (!halves || trim(halves->first) != "Product Serial") continue;
    const auto value = trim(halves->second);
    // An empty value or a lone em dash counts as no serial, and the search goes on to the next
    // matching line.
    if (value.empty() || value == "\u2014") continue;
    return std::string(value);
  }
  return std::nullopt;
}

}  // namespace

uint32_t rated_watts(std::string_view model) {
  std::string_view rest = model;
  while (!rest.empty()) {
    const auto start = std::ranges::find_if(rest, is_alnum);
    rest.remove_prefix(start - rest.begin());
    const auto end = std::ranges::find_if_not(rest, is_alnum);
    const auto piece = rest.substr(0, end - rest.begin());
    rest.remove_prefix(piece.size());
    // The text is cut into runs of letters and digits, and a run must end in W. In "PWR
    // SPLY,750W,RDNT" the runs PWR and SPLY fail here, and 750W leaves 750.
    if (piece.size() < 2 || (piece.back() != 'W' && piece.back() != 'w')) continue;
    if (const auto watts = read_u32(piece.substr(0, piece.size() - 1));
        watts && all_bytes(piece.substr(0, piece.size() - 1), is_digit)) {
      return *watts;
    }
  }
  return 0;
}

std::vector<Psu> build_psus(const std::vector<ThresholdSensor>& sensors,
                            const std::vector<FruDevice>& fru) {
  std::vector<const FruDevice*> supplies;
  for (const auto& device : fru) {
    if (device.kind == "psu" && device.present) supplies.push_back(&device);
  }
  std::vector<Psu> psus;
  for (uint32_t slot = 1; slot <= 2; ++slot) {
    const double volts = reading(sensors, fmt::format("psu{}v", slot));
    const double amps = reading(sensors, fmt::format("psu{}a", slot));
    // The first present supply in FRU order gives slot 1 its model, the second gives slot 2.
    const std::string model = slot <= supplies.size() ? supplies[slot - 1]->model : "";
    if (volts == 0.0 && model.empty()) continue;
    // At 230 volts and 0.6 amps this gives 138 watts and "ok". A supply with a model but no
    // voltage is kept, with 0 watts and "err".
    psus.push_back({.id = slot,
                    .label = fmt::format("PS{}", slot),
                    .model = model,
                    .rated = rated_watts(model),
                    .volts = volts,
                    .amps = amps,
                    .watts = saturated_u32(std::round(volts * amps)),
                    .status = volts > 0 ? "ok" : "err"});
  }
  return psus;
}

Identity build_identity(const McInfo& controller, const std::vector<FruDevice>& fru,
                        std::string_view bmc_ip, std::string bios, uint32_t sdr_records,
                        std::string_view fru_text) {
  const auto mainboard = std::ranges::find(fru, "mainboard", &FruDevice::kind);
  const FruDevice* board = mainboard == fru.end() ? nullptr : &*mainboard;
  const std::string board_model = board ? board->model : "";

  std::string model;
  if (controller.is_dell) {
    // A board model "X1" becomes "Dell X1"; one that already starts with Dell stays as it is.
    model = board_model.starts_with("Dell") ? board_model : "Dell " + board_model;
  } else {
    model = board_model.empty() ? controller.manufacturer : board_model;
  }
  return {
      .model = std::move(model),
      .form_factor = "rack",
      .service_tag = service_tag(fru_text),
      .board_serial = board ? board->serial : "",
      .board_part = board ? board->part : "",
      .mfg = controller.manufacturer,
      .product_id = controller.product_id,
      .bios = std::move(bios),
      .bmc_name = bmc_name_for(controller.is_dell, controller.product_id),
      .bmc_firmware = controller.firmware,
      .ipmi_version = controller.ipmi_version,
      .sdr_records = sdr_records,
      .idrac_url = controller.is_dell && !bmc_ip.empty()
                       ? std::optional(fmt::format("https://{}", bmc_ip))
                       : std::nullopt,
      .access = "in-band KCS + LAN (RMCP+)",
  };
}

}  // namespace corvel::cn_platform
