/*
 * Turns schema names, series labels and label values into the spelling a text exposition needs,
 * building a new string each time.
 */
#include "corveld-metrics/prometheus.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace corvel::metrics {

std::string escape_label(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  // A single pass, so a backslash added for a quote is not doubled in turn.
  for (char c : text) {
    switch (c) {
      case '\\':
        escaped += "\\\\";
        break;
      case '"':
        escaped += "\\\"";
        break;
      case '\n':
        escaped += "\\n";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string prom_metric_name(std::string_view schema, std::string_view series) {
  std::string name(schema);
  std::ranges::replace(name, '.', '_');
  // Schema "corvel.disk" alone gives "corvel_disk"; with series "write-lat" it gives
  // "corvel_disk_write_lat_ns".
  if (series.empty()) return name;
  std::string label(series);
  std::ranges::replace_if(label, [](char c) { return c == '-' || c == '.'; }, '_');
  return fmt::format("{}_{}_ns", name, label);
}

}  // namespace corvel::metrics
