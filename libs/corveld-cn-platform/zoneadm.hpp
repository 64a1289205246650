// One zone as zoneadm reports it, looked up by name.
//
// `ZoneadmTool::lookup` runs `zoneadm -z NAME list -p` and reads its first line. A zone that the
// tool does not know is the `NotFound` error, told apart from every other failure, so that a
// caller can ask "is it configured?" with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "corvel-base/file.hpp"
#include "corvel-base/process.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"

namespace corvel::cn_platform {

struct ZoneInfo {
  std::optional<int64_t> zone_id;  ///< absent when the tool prints none or -1
  std::string name;
  std::string state;
  Path zonepath;
  std::optional<Uuid> uuid;
  std::string brand;

  Path vnc_socket() const;
  Path kvm_serial_socket() const;
  Path zone_connect_door() const;
  std::string zone_console_socket() const;

  bool operator==(const ZoneInfo&) const = default;
};

struct ZoneadmError {
  struct Spawn {
    Path program;
    Error source;
  };
  struct Exit {
    ExitStatus exit_status;
    std::string stderr_text;
  };
  struct NotFound {
    std::string zone;
  };
  struct Parse {
    std::string line;
  };
  using Kind = std::variant<Spawn, Exit, NotFound, Parse>;
  Kind kind;

  template <class Alternative>
  const Alternative* get_if() const {
    return std::get_if<Alternative>(&kind);
  }

  std::string message() const;
};

/// The lookup's failure; its cause is a `ZoneadmError`.
const ZoneadmError* zoneadm_error_in(const Error& error);

class ZoneadmTool {
 public:
  ZoneadmTool() = default;
  explicit ZoneadmTool(Path zoneadm_path) : zoneadm_path_(std::move(zoneadm_path)) {}

  Result<ZoneInfo> lookup(std::string_view zone) const;

  const Path& zoneadm_path() const { return zoneadm_path_; }

 private:
  Path zoneadm_path_ = "/usr/sbin/zoneadm";
};

/// One line of `zoneadm list -p`: colon-separated, a backslash taking the next character as is.
std::optional<ZoneInfo> parse_zoneadm_line(std::string_view line);

/// Whether the tool's complaint says that it knows no such zone, in any letter case.
bool stderr_matches_no_such_zone(std::string_view stderr_text);

}  // namespace corvel::cn_platform
