// Everything that a command prints goes through here. Results belong on standard output, progress
// and warnings on standard error. Nothing is buffered, so the two keep their order, and a line is
// never torn by another thread's.
//
// The line printers scrub the whole line: whatever a server, a node or a guest put into an
// argument, it cannot start a new line or steer the terminal.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "corvel-base/result.hpp"

namespace corvel::cli {

/// Exactly these bytes: for text that is laid out already, and for output that must stay raw.
void print_raw(std::string_view text);
void eprint_raw(std::string_view text);

/// Text of several lines, each scrubbed and ended with a line feed.
void print_lines(std::string_view text);

/// Streams whose every write goes through `print_raw` and `eprint_raw` at once, for code that
/// reports to a `std::ostream`.
std::ostream& output_stream();
std::ostream& error_stream();

namespace detail {
std::string scrubbed_line(fmt::string_view format, fmt::format_args args);
}

template <class... Args>
void println(fmt::format_string<Args...> format, Args&&... args) {
  print_raw(detail::scrubbed_line(format, fmt::make_format_args(args...)));
}

template <class... Args>
void eprintln(fmt::format_string<Args...> format, Args&&... args) {
  eprint_raw(detail::scrubbed_line(format, fmt::make_format_args(args...)));
}

inline void println() {
  print_raw("\n");
}
inline void eprintln() {
  eprint_raw("\n");
}

/// Fails if anything could not be written to standard output, as on a full disk.
Result<> check_output_written();

}  // namespace corvel::cli
