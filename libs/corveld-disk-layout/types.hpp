// The records of a compute node's pool layout: the disks it announced, the operator's choice, the
// layout that would be built, and why one cannot be.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corvel-record/described.hpp"

namespace corveld_disk_layout::types {

/// The zpool layout keyword, exactly the keys of the node's layout tool. There is no catch-all:
/// a keyword outside these five does not read.
enum class LayoutKind : uint8_t { Single, Mirror, Raidz1, Raidz2, Raidz3 };
CORVEL_DESCRIBED_ENUM(LayoutKind);

/// One disk as the node's sysinfo announces it: a name and whole decimal gigabytes.
struct DiskInfo {
  std::string name;
  uint64_t size_gb = 0;
  CORVEL_DESCRIBED;
};

/// What an operator asks for. Fixed spares of 0 and automatic spares are different requests.
struct DiskLayoutChoice {
  LayoutKind layout = LayoutKind::Single;
  std::optional<uint32_t> width;
  std::optional<uint32_t> spares;
  std::vector<std::string> exclude;
  bool cache = true;
  std::optional<std::string> compression;
  CORVEL_DESCRIBED;
};

/// The keyword with the width, spares, disk roles and capacity that it would give.
struct ProposedLayout {
  LayoutKind layout = LayoutKind::Single;
  uint32_t width = 0;
  uint32_t spares = 0;
  std::vector<std::string> storage_disks;
  std::vector<std::string> spare_disks;
  std::vector<std::string> cache_disks;
  std::vector<std::string> slog_disks;
  uint64_t capacity_bytes = 0;
  CORVEL_DESCRIBED;
};

/// Why no layout can be built. `name` is the keyword as the width and spare messages spell it
/// ("raidz" for raidz1); `keyword` is the keyword itself.
struct LayoutError {
  struct NoStorage {};
  struct TooManySpares {
    uint32_t spares;
  };
  struct InvalidSpareCount {
    uint32_t spares;
  };
  struct SingleWithSpares {};
  struct InvalidWidth {
    uint32_t width;
  };
  struct MirrorTooFewDisks {};
  struct InvalidSpares {
    uint32_t spares;
    size_t disks;
  };
  struct InvalidMirrorWidth {
    uint32_t width;
    size_t disks;
  };
  struct InvalidRaidzWidth {
    uint32_t width;
    std::string_view name;
    size_t disks, minimum, maximum;
  };
  struct InvalidWidthForSpares {
    uint32_t width;
    std::string_view name;
    uint32_t spares;
  };
  struct NoLayoutWithSpares {
    std::string_view name;
    size_t disks;
    uint32_t spares;
  };
  struct NoLayout {
    std::string_view name;
    size_t disks;
  };
  struct ShortVdev {
    std::string_view keyword;
    size_t minimum, disks, spares, width, smallest;
  };

  std::variant<NoStorage, TooManySpares, InvalidSpareCount, SingleWithSpares, InvalidWidth,
               MirrorTooFewDisks, InvalidSpares, InvalidMirrorWidth, InvalidRaidzWidth,
               InvalidWidthForSpares, NoLayoutWithSpares, NoLayout, ShortVdev>
      kind;

  std::string message() const;
};

}  // namespace corveld_disk_layout::types
