/*
 * Hands out increasing numbers by adding an atomic counter to a start time that is read once.
 */
#include "dorva-common/sequencer.hpp"

#include <algorithm>
#include <atomic>

#include "corvel-base/time.hpp"

namespace corvel::dorva {

uint64_t next_sequencer() {
  // Clamped at zero, for a clock before 1970 would otherwise become a huge unsigned number.
  static const uint64_t base = std::max(Time::now() - Time(), Duration::zero()) / 1us;
  static std::atomic<uint64_t> counter = 0;
  return base + counter++;
}

std::string format_sequencer(uint64_t value) {
  return fmt::format("{:016x}", value);
}

}  // namespace corvel::dorva
