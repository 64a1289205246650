// What the tables of all setup documents have in common. For .cpp files only.
#pragma once

#include <string_view>

#include "corvel-record/table.hpp"

namespace corvel::config {

/// No document ever holds a null, and an array form may end before its optional members.
inline constexpr record::Rules SETUP_RULES{.omit_absent = true, .short_arrays = true};

/// The description of every `unknown` value, into which names from a newer format are read.
inline constexpr std::string_view CATCH_ALL = "Forward-compatibility catch-all.";

}  // namespace corvel::config
