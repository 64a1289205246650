// Kernel statistics as `kstat -p` prints them: one statistic a line, its four-part name
// module:instance:name:statistic, a tab, and the value.
//
// `parse_arcstats` reads the counters of "zfs:*:arcstats" and `parse_cpu_snapshot` those of
// "cpu:*:sys" and "zones:*"; the collector feeds them the output of
// `kstat -p zfs:0:arcstats` and `kstat -p cpu::sys zones:::/^nsec_/`, and either accepts any
// other `-p` output, picking out what it knows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corvel-base/file.hpp"
#include "corvel-base/process.hpp"
#include "corvel-base/result.hpp"
#include "corvel-record/described.hpp"

namespace corvel::cn_platform {

struct KstatError {
  struct Spawn {
    Path program;
    Error source;
  };
  struct Exit {
    Path program;
    ExitStatus exit_status;
    std::string stderr_text;
  };
  struct MissingStat {
    std::string label;
  };
  struct NotANumber {
    std::string label;
    std::string value;  ///< trimmed
  };
  using Kind = std::variant<Spawn, Exit, MissingStat, NotANumber>;
  Kind kind;

  template <class Alternative>
  const Alternative* get_if() const {
    return std::get_if<Alternative>(&kind);
  }

  std::string message() const;
};

const KstatError* kstat_error_in(const Error& error);

/// The host's memory in bytes.
struct MemoryInfo {
  uint64_t availrmem_bytes = 0;  ///< still available for reservation
  uint64_t arcsize_bytes = 0;    ///< the ZFS ARC
  uint64_t total_bytes = 0;      ///< physical memory
  CORVEL_DESCRIBED;
};

/// The value of the first line whose name, untrimmed, is `statistic`. A line of that name
/// without a value is the statistic missing; `label` names it in either error.
Result<uint64_t> parse_stat(std::string_view text, std::string_view statistic,
                            std::string_view label);

/// Reads "unix:0:system_pages:availrmem" and "pagestotal" (pages of 4096 bytes) and
/// "zfs:0:arcstats:size" (bytes); a figure too large for 64 bits stops at the largest.
Result<MemoryInfo> parse_kstat_memory(std::string_view text);

/// One usable line; every piece points into the text. The name may hold colons itself.
struct KstatLine {
  std::string_view module;
  std::string_view instance;
  std::string_view name;
  std::string_view statistic;
  std::string_view value;  ///< trimmed
};

/// The usable lines of the text, read one at a time as the loop asks for them. A line without a
/// tab or without three colons in its name is passed over.
class KstatLines {
 public:
  explicit KstatLines(std::string_view text) : rest_(text) {}

  struct End {};
  class Iterator {
   public:
    explicit Iterator(std::string_view rest) : rest_(rest) { advance(); }
    const KstatLine& operator*() const { return line_; }
    const KstatLine* operator->() const { return &line_; }
    Iterator& operator++() {
      advance();
      return *this;
    }
    bool operator==(End) const { return done_; }

   private:
    void advance();

    std::string_view rest_;
    KstatLine line_;
    bool done_ = false;
  };

  Iterator begin() const { return Iterator(rest_); }
  End end() const { return {}; }

 private:
  std::string_view rest_;
};

inline KstatLines parse_kstat_lines(std::string_view text) {
  return KstatLines(text);
}

/// Counters of module "zfs", name "arcstats", any instance; 0 where the output has none.
struct ArcStats {
  uint64_t hits = 0;
  uint64_t misses = 0;
  uint64_t l2_hits = 0;
  uint64_t l2_misses = 0;
  uint64_t size = 0;
  uint64_t c = 0;
  uint64_t c_max = 0;
  uint64_t mfu_size = 0;
  uint64_t mru_size = 0;
  uint64_t metadata_size = 0;
  uint64_t l2_size = 0;
  CORVEL_DESCRIBED;
};

ArcStats parse_arcstats(std::string_view text);

/// Cumulative nanoseconds over the CPUs that reported all four counters.
struct HostCpuTotals {
  uint64_t nsec_user = 0;
  uint64_t nsec_kernel = 0;
  uint64_t nsec_intr = 0;
  uint64_t nsec_idle = 0;
  uint32_t cpu_count = 0;
  CORVEL_DESCRIBED;
};

struct ZoneCpu {
  uint32_t zoneid = 0;
  std::string zonename;
  uint64_t nsec_user = 0;
  uint64_t nsec_sys = 0;
  uint64_t nsec_waitrq = 0;  ///< waiting in the run queue
  CORVEL_DESCRIBED;
};

struct CpuSnapshot {
  std::optional<HostCpuTotals> host;  ///< absent when no CPU reported all four counters
  std::vector<ZoneCpu> zones;         ///< zones that reported all three, by id
  CORVEL_DESCRIBED;
};

CpuSnapshot parse_cpu_snapshot(std::string_view text);

/// Counters a line stores into; they may come on any line, in any order.
namespace parse_zone_cpu {
struct Acc {
  std::optional<uint64_t> nsec_user;
  std::optional<uint64_t> nsec_sys;
  std::optional<uint64_t> nsec_waitrq;
  std::string zonename;
  uint32_t zoneid = 0;
};
}  // namespace parse_zone_cpu

/// Where the kstat tool is.
class KstatTool {
 public:
  KstatTool() = default;
  explicit KstatTool(Path bin) : bin_(std::move(bin)) {}

  const Path& bin() const { return bin_; }

  /// `kstat -p NAME...`: its standard output, or a `KstatError` when it cannot be started or
  /// does not exit 0.
  Result<std::string> read(const std::vector<std::string>& names) const;

  /// The host's memory, from the three statistics that `parse_kstat_memory` reads.
  Result<MemoryInfo> memory() const;

 private:
  Path bin_ = "/usr/bin/kstat";
};

}  // namespace corvel::cn_platform
