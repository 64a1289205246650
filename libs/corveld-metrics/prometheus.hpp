// Names and label values for the text exposition of metric samples.
#pragma once

#include <string>
#include <string_view>

namespace corvel::metrics {

/// Doubles backslashes, then escapes double quotes and line feeds; nothing else changes.
std::string escape_label(std::string_view text);

/// The schema name with "." as "_"; with a series label, "{schema}_{label}_ns", the label's "-"
/// and "." as "_" too. Nothing is validated.
std::string prom_metric_name(std::string_view schema, std::string_view series);

}  // namespace corvel::metrics
