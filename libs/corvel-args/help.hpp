// The help of one command: its about text, usage line, subcommands and arguments under their
// headings, in two columns that wrap to a given width.
#pragma once

#include <cstddef>
#include <limits>
#include <string>

#include "corvel-args/node.hpp"

namespace corvel::args {

/// `-h` is short. `--help` and the `help` command show the longer texts where there are any.
enum class HelpLength { Short, Long };

inline constexpr std::size_t UNLIMITED_WIDTH = std::numeric_limits<std::size_t>::max();

/// The columns of the terminal on standard output. Help that goes elsewhere is not wrapped, so that
/// a search finds a whole sentence on one line.
std::size_t terminal_width();

std::string render_help(const Node& node, HelpLength length, std::size_t width = UNLIMITED_WIDTH);

}  // namespace corvel::args
