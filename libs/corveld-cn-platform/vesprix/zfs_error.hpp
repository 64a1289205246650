// The one failure of every zfs and zpool command and reader.
#pragma once

#include <string>
#include <variant>

#include "corvel-base/file.hpp"
#include "corvel-base/process.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"

namespace corvel::cn_platform {

struct ZfsError {
  struct Spawn {
    Path program;
    Error source;
  };
  struct Exit {
    Path program;
    std::string stderr_text;  ///< whole, decoded with replacement, not trimmed
    ExitStatus exit_status;
  };
  /// The output was not what the reader expects; `detail` says where.
  struct Parse {
    std::string detail;
  };
  /// A run that the schedule's driver abandoned at a time limit of its own.
  struct Timeout {
    std::string command_name;
    Duration time_limit;
  };
  /// The caller gave up and the child was killed.
  struct GaveUp {
    Path program;
    ExitStatus exit_status;
  };
  /// Refused while the child killed before it has not been reaped.
  struct NotRun {
    std::string command_name;
  };
  using Kind = std::variant<Spawn, Exit, Parse, Timeout, GaveUp, NotRun>;
  Kind kind;

  template <class Alternative>
  const Alternative* get_if() const {
    return std::get_if<Alternative>(&kind);
  }

  std::string message() const;
};

/// The failure as an `Error` whose cause is the `ZfsError`.
Error zfs_failure(ZfsError::Kind kind);
const ZfsError* zfs_error_in(const Error& error);

/// A time limit in its short form: "30s", "2.5s", "250ms", "1.5µs", "40ns".
std::string short_duration(Duration duration);

}  // namespace corvel::cn_platform
