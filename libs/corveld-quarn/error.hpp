// The one error of the zone engine and its host backend. Its message is all that is ever shown of
// it; a caller that must tell failures apart finds the `QuarnError` in the `Error` chain and looks
// at its alternative (a host tool's standard error, for one).
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "corvel-base/error.hpp"
#include "corvel-base/file.hpp"
#include "corvel-base/process.hpp"
#include "corvel-base/uuid.hpp"

namespace corvel::quarn {

struct QuarnError {
  struct AlreadyExists {
    Uuid uuid;
  };
  struct NotFound {
    Uuid uuid;
  };
  struct MustBeStopped {
    Uuid uuid;
    std::string state;
  };
  struct NotRunning {
    Uuid uuid;
  };
  struct UnsupportedBrand {
    std::string brand;
  };
  struct Message {
    std::string message;
  };
  struct UnsupportedDatasetBrand {
    Uuid dataset;
    std::string brand;
  };
  struct DiskModelRequired {};
  struct Indestructible {
    Uuid uuid;
  };
  struct NicTagNotRegistered {
    std::string nic_tag;
    std::string brand;
  };
  struct InvalidPayload {
    std::string message;
  };
  struct ZonecfgExited {
    ExitStatus status;
    std::string stderr_text;
  };
  /// The display texts of the sandbox builders', the ZFS and the zone tools' own errors.
  struct SandboxZone {
    std::string source;
  };
  struct ZoneConfiguration {
    std::string message;
  };
  struct SeedDisk {
    std::string message;
  };
  struct RollbackResidue {
    std::string message;
  };
  struct SpawnFailed {
    std::string program;
    Error source;
  };
  struct ToolExited {
    std::string program;
    ExitStatus status;
    std::string stderr_text;
  };
  struct Io {
    Path path;
    Error source;
  };
  struct Zfs {
    std::string source;
  };
  struct Zoneadm {
    std::string source;
  };

  std::variant<AlreadyExists, NotFound, MustBeStopped, NotRunning, UnsupportedBrand, Message,
               UnsupportedDatasetBrand, DiskModelRequired, Indestructible, NicTagNotRegistered,
               InvalidPayload, ZonecfgExited, SandboxZone, ZoneConfiguration, SeedDisk,
               RollbackResidue, SpawnFailed, ToolExited, Io, Zfs, Zoneadm>
      kind;

  template <class Kind>
  const Kind* get_if() const {
    return std::get_if<Kind>(&kind);
  }

  std::string message() const;
};

/// An `Error` that carries the failure and reads as its message.
template <class Kind>
Error quarn_error(Kind kind) {
  return Error::of(QuarnError{std::move(kind)});
}

/// "invalid payload: ..." around a detail.
template <class... Args>
Error invalid_payload(fmt::format_string<Args...> format, Args&&... args) {
  return quarn_error(QuarnError::InvalidPayload{fmt::format(format, std::forward<Args>(args)...)});
}

/// The io failure of `path`, from the system error at the bottom of `source`.
Error io_error(const Path& path, const Error& source);

/// The failure, if `error` is one of the engine's.
const QuarnError* quarn_error_in(const Error& error);

}  // namespace corvel::quarn
