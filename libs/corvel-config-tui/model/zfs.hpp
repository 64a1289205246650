// The pool layout that the interview recommends for a number of disks. It is planning arithmetic
// only: at install time the machine's measured facts decide.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "corvel-config-core/answers/storage.hpp"

namespace corvel::config::tui::zfs {

/// Vdevs of one layout that share the disks as evenly as they can.
struct Vdevs {
  uint32_t count = 0;
  PoolLayout layout = PoolLayout::Stripe;
};

struct Recommendation {
  uint32_t disks = 0;
  uint32_t vdevs = 0;
  std::optional<PoolLayout> layout;  ///< Unset when there are no disks.
  double usable_gb = 0;
  uint32_t tolerates = 0;
  std::string rationale;

  std::string summary() const;
};

Vdevs auto_vdevs(uint32_t disks);

/// A `chosen` layout makes one vdev of all the disks.
Recommendation recommend(uint32_t disks, std::optional<PoolLayout> chosen, double disk_gb);

}  // namespace corvel::config::tui::zfs
