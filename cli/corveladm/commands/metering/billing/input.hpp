// What the billing commands read from the operator.
#pragma once

#include "corvel-base/file.hpp"
#include "corveladm/names.hpp"

namespace corveladm::commands::metering {

/// Whether somebody is there to answer a question.
bool is_interactive();

/// Whether the path is "-"; "./-" is a file.
bool names_stdin(const Path& path);

/// The whole of that file, or of standard input.
Result<std::string> read_input(const Path& path);

/// RFC 3339, loosely: fields of one digit, blanks between them, an offset without its colon, or
/// "UTC". So "2026-01-31 08:00:00 UTC" can be pasted from a report.
Result<Time> parse_loose_time(std::string_view text);

}  // namespace corveladm::commands::metering
