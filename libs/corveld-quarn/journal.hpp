// The create journal: each host step of a zone creation, recorded before it runs with the action
// that undoes it, and how far it got. After every change the whole journal replaces its file,
// /var/run/quarn/UUID.journal, so the host always carries an account of what a running or
// interrupted creation has done. The journal in memory drives the rollback of a creation that
// fails; the file is read back only when a creation was cut off (the program killed, the session
// closed), to undo what it did before the zone is made again or deleted. The creation holds the
// zone's lock from before `open` to the journal's end, so a file found under the lock is a dead
// run's.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/file.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/one_of.hpp"

namespace corvel::quarn {

inline constexpr std::string_view JOURNAL_DIRECTORY = "/var/run/quarn";

enum class StepState { Planned, Started, Done, RolledBack };
CORVEL_DESCRIBED_ENUM(StepState);

struct UndoAction {
  struct ZfsDestroyRecursive {
    std::string dataset;
    CORVEL_DESCRIBED;
  };
  struct ZoneadmUninstallForce {
    Uuid uuid;
    CORVEL_DESCRIBED;
  };
  struct ZonecfgDeleteForce {
    Uuid uuid;
    CORVEL_DESCRIBED;
  };
  struct RemovePath {
    std::string path;  ///< bytes of the platform; only UTF-8 can be written down
    CORVEL_DESCRIBED;
  };
  struct Noop {};
  /// Every lofi device that maps `file` is detached, each unmounted first where it is mounted.
  struct LofiadmDetach {
    std::string file;
    CORVEL_DESCRIBED;
  };
  /// `dir` is unmounted where it is mounted, and removed.
  struct Umount {
    std::string dir;
    CORVEL_DESCRIBED;
  };
  CORVEL_ONE_OF(UndoAction, ZfsDestroyRecursive, ZoneadmUninstallForce, ZonecfgDeleteForce,
                RemovePath, Noop, LofiadmDetach, Umount);

  /// For log fields: `ZoneadmUninstallForce { uuid: 8d0c... }`, `Noop`.
  std::string debug_text() const;
};

struct JournalEntry {
  /// "zone-config", "zone-install", "delegated-dataset", "zoneroot", "zvol", "seed-mount",
  /// "seed-device"
  std::string kind;
  StepState state = StepState::Planned;
  UndoAction undo;
  CORVEL_DESCRIBED;
};

class ResourceJournal {
 public:
  /// Makes `dir` if need be and writes the empty journal, replacing any file of an earlier try.
  static Result<ResourceJournal> open(const Path& dir, const Uuid& uuid);

  /// The journal that a creation cut off left in `dir`; none when there is no file.
  static Result<std::optional<ResourceJournal>> left_in(const Path& dir, const Uuid& uuid);

  /// Appends a planned step and gives its index. The step stays planned when the write fails.
  Result<size_t> plan(std::string kind, UndoAction undo);

  /// An index beyond the entries changes nothing; the file is written either way.
  Result<> mark_started(size_t index);
  Result<> mark_done(size_t index);

  Result<> persist() const;

  /// The creation ended without needing undo: the file goes, whatever is in the way.
  void finish_ok() &&;

  /// The undo actions of the steps that began, newest first.
  std::vector<UndoAction> rollback_actions() const;

  /// The file's bytes: two-space indentation, members in declared order, no final line feed.
  Result<std::string> encode() const;

  const Uuid& uuid() const { return uuid_; }
  const std::vector<JournalEntry>& entries() const { return entries_; }
  bool finished() const { return finished_; }
  const Path& path() const { return path_; }

 private:
  ResourceJournal(Uuid uuid, Path path) : uuid_(uuid), path_(std::move(path)) {}
  Result<> mark(size_t index, StepState state);

  Uuid uuid_;
  std::vector<JournalEntry> entries_;
  bool finished_ = false;
  Path path_;
};

}  // namespace corvel::quarn
