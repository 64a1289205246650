// Readers of the BMC's inventory and event log: `fru print` (the field-replaceable units) and
// `sel info` with `sel elist` (the system event log).
//
// They never fail: a line that does not fit is skipped, a number that does not read counts 0 and
// a date that does not convert is kept as written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corveld-cn-platform/vesprix/ipmi/model.hpp"

namespace corvel::cn_platform {

/// One device a "FRU Device Description", classified by its name; nameless ones are dropped.
std::vector<FruDevice> parse_fru(std::string_view text);

struct SelInfo {
  uint32_t total = 0;
  uint32_t pct_used = 0;
  uint32_t cap = 1024;  ///< the entries rounded up to whole 1024s, at least 1024
};
SelInfo parse_sel_info(std::string_view text);

/// Every event row, in the listing's order.
std::vector<SelEvent> parse_sel_elist(std::string_view text);

/// The reading and the threshold of a threshold event, "48 °C" or "1200".
std::pair<std::optional<std::string>, std::optional<std::string>> split_reading(
    std::string_view text);

}  // namespace corvel::cn_platform
