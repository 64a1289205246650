/*
 * Checks whether a spare count leaves a usable number of disks, and picks a mirror or raidz level
 * from disk count, smallest size and width. The two functions share no state; `is_valid` can
 * refuse, while `complex_layout` has an answer for any input.
 */
#include "corveld-disk-layout/heuristic.hpp"

#include <algorithm>
#include <array>

#include "corveld-disk-layout/layout_error.hpp"

namespace corveld_disk_layout::heuristic {
namespace {

using types::LayoutKind;

constexpr std::array<size_t, 13> AWKWARD_PRIMES{17, 19, 23, 29, 31, 37, 41, 43, 47, 53, 59, 61, 67};
constexpr uint64_t LARGE_DISK = 1'500'000'000'000;

}  // namespace

corvel::Result<> is_valid(size_t storage_disks, std::optional<uint32_t> spares) {
  if (!spares) return {};
  // The subtraction is unsigned and would wrap, so it stops at 0.
  const size_t left = *spares > storage_disks ? 0 : storage_disks - *spares;
  if (*spares != 0 && left < 2) return layout_error(LayoutError::TooManySpares{*spares});
  // Zero spares are checked here too: 17 disks with 0 spares are refused, with 1 they leave 16 and
  // pass.
  if (std::ranges::find(AWKWARD_PRIMES, left) != AWKWARD_PRIMES.end()) {
    return layout_error(LayoutError::InvalidSpareCount{*spares});
  }
  return {};
}

LayoutKind complex_layout(uint64_t smallest_bytes, size_t n, bool spares_fixed,
                          std::optional<uint32_t> width) {
  if (width) {
    if (*width <= 2) return LayoutKind::Mirror;
    if (*width <= 6) return LayoutKind::Raidz1;
    if (*width <= 12) return LayoutKind::Raidz2;
    return LayoutKind::Raidz3;
  }

  // Up to 7 is small at any size, 8 to 16 only when the smallest disk is within `LARGE_DISK`.
  const bool small = n <= 16 && (n < 8 || smallest_bytes <= LARGE_DISK);
  if (small) {
    if (n % 2 == 0 || !spares_fixed) return LayoutKind::Mirror;
    if (n < 6) return LayoutKind::Raidz1;
    if (n == 13) return LayoutKind::Raidz3;
    if (n == 15) return LayoutKind::Raidz1;
    return LayoutKind::Raidz2;
  }

  if (!spares_fixed) return LayoutKind::Raidz2;
  // 14 divides by 7 and gives `Raidz2`; 17 divides by none and falls to `Raidz1`.
  for (size_t divisor : {12, 11, 10, 9, 7, 8}) {
    if (n % divisor == 0) return LayoutKind::Raidz2;
  }
  return n == 13 ? LayoutKind::Raidz3 : LayoutKind::Raidz1;
}

}  // namespace corveld_disk_layout::heuristic
