// Numbers that order the events of one process, and as a rule those of its successors after them.
#pragma once

#include <cstdint>
#include <string>

namespace corvel::dorva {

/// Counts up from the time of the first call, in microseconds since the epoch. Calls from any
/// number of threads never get the same value.
uint64_t next_sequencer();

/// Sixteen hexadecimal digits, so that the texts sort as the values do.
std::string format_sequencer(uint64_t value);

}  // namespace corvel::dorva
