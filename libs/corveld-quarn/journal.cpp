/*
 * Keeps the ordered steps of a zone creation, each with its undo action, and mirrors them to a
 * JSON file. A caller opens the journal, plans a step, marks it started, runs it and marks it
 * done; each of these calls ends in persist, which encodes the whole list and replaces the file.
 * left_in rebuilds the same object from a file found on disk, so rollback_actions serves a failed
 * creation and an interrupted one alike.
 */
#include "corveld-quarn/journal.hpp"

#include <algorithm>

#include "corvel-base/unicode.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"
#include "corveld-quarn/error.hpp"
#include "corveld-quarn/files.hpp"

namespace corvel::quarn {
namespace {

/// The file's form: the journal less its path.
struct JournalFile {
  Uuid uuid;
  std::vector<JournalEntry> entries;
  bool finished = false;
  CORVEL_DESCRIBED;
};

/// The bytes of a character that begins with `lead`, by the form of UTF-8.
size_t sequence_length(unsigned char lead) {
  // 0xC3 shifted right by 5 is 0b110, so two bytes. A stray continuation byte such as 0x82 matches
  // no form and counts as one, which debug_string then finds invalid and escapes.
  if (lead < 0x80) return 1;
  if (lead >> 5 == 0b110) return 2;
  if (lead >> 4 == 0b1110) return 3;
  return lead >> 3 == 0b11110 ? 4 : 1;
}

/// A debug string: quoted, with \x escapes for the bytes that are not UTF-8.
std::string debug_string(std::string_view bytes) {
  std::string shown;
  while (!bytes.empty()) {
    // A character cut short by the end of the text must not reach past it: a final e2 82 announces
    // three bytes, is held to two, fails the test, and comes out as \xe2\x82, one byte a turn.
    const size_t length = std::min(sequence_length(bytes[0]), bytes.size());
    const std::string_view character = bytes.substr(0, length);
    if (is_valid_utf8(character)) {
      const std::string quoted = quote(character);
      // Each character is quoted alone, so its own first and last marks are dropped; one pair goes
      // round the whole at the end.
      shown.append(quoted, 1, quoted.size() - 2);
      bytes.remove_prefix(length);
    } else {
      shown += fmt::format("\\x{:02x}", static_cast<unsigned char>(bytes[0]));
      bytes.remove_prefix(1);
    }
  }
  return fmt::format("\"{}\"", shown);
}

}  // namespace

// These strings, like the names below, are the text of the journal file, and left_in reads them
// back. Changing one makes journals already on disk unreadable.
CORVEL_ENUM(StepState, MEMBER(Planned, "Planned"), MEMBER(Started, "Started"), MEMBER(Done, "Done"),
            MEMBER(RolledBack, "RolledBack"));
CORVEL_RECORD(UndoAction::ZfsDestroyRecursive, FIELD(dataset));
CORVEL_RECORD(UndoAction::ZoneadmUninstallForce, FIELD(uuid));
CORVEL_RECORD(UndoAction::ZonecfgDeleteForce, FIELD(uuid));
CORVEL_RECORD(UndoAction::RemovePath, FIELD(path));
CORVEL_RECORD(UndoAction::LofiadmDetach, FIELD(file));
CORVEL_RECORD(UndoAction::Umount, FIELD(dir));
CORVEL_UNION(UndoAction, ALTERNATIVE(ZfsDestroyRecursive, "ZfsDestroyRecursive"),
             ALTERNATIVE(ZoneadmUninstallForce, "ZoneadmUninstallForce"),
             ALTERNATIVE(ZonecfgDeleteForce, "ZonecfgDeleteForce"),
             ALTERNATIVE(RemovePath, "RemovePath"), ALTERNATIVE(Noop, "Noop"),
             ALTERNATIVE(LofiadmDetach, "LofiadmDetach"), ALTERNATIVE(Umount, "Umount"));
CORVEL_RECORD(JournalEntry, FIELD(kind), FIELD(state), FIELD(undo));
CORVEL_RECORD(JournalFile, FIELD(uuid), FIELD(entries), FIELD(finished));

std::string UndoAction::debug_text() const {
  return match(
      [](const ZfsDestroyRecursive& a) {
        return fmt::format("ZfsDestroyRecursive {{ dataset: {} }}", debug_string(a.dataset));
      },
      [](const ZoneadmUninstallForce& a) {
        return fmt::format("ZoneadmUninstallForce {{ uuid: {} }}", a.uuid.to_string());
      },
      [](const ZonecfgDeleteForce& a) {
        return fmt::format("ZonecfgDeleteForce {{ uuid: {} }}", a.uuid.to_string());
      },
      [](const RemovePath& a) {
        return fmt::format("RemovePath {{ path: {} }}", debug_string(a.path));
      },
      [](const Noop&) { return std::string("Noop"); },
      [](const LofiadmDetach& a) {
        return fmt::format("LofiadmDetach {{ file: {} }}", debug_string(a.file));
      },
      [](const Umount& a) { return fmt::format("Umount {{ dir: {} }}", debug_string(a.dir)); });
}

Result<ResourceJournal> ResourceJournal::open(const Path& dir, const Uuid& uuid) {
  TRY(mkdir_p(dir));
  ResourceJournal journal(uuid, dir / fmt::format("{}.journal", uuid.to_string()));
  TRY(journal.persist());
  return journal;
}

Result<std::optional<ResourceJournal>> ResourceJournal::left_in(const Path& dir, const Uuid& uuid) {
  ResourceJournal journal(uuid, dir / fmt::format("{}.journal", uuid.to_string()));
  const auto text =
      TRY(read_file_if_exists(journal.path_).context("read {}", journal.path_.string()));
  // No file is a success with nothing in it, whereas a file that can't be read or parsed is an
  // error, so a damaged journal is not mistaken for a creation that left nothing.
  if (!text) return std::optional<ResourceJournal>();
  auto file = TRY(record::from_json<JournalFile>(*text).context("read {}", journal.path_.string()));
  // The file's name alone is not believed: undoing under the wrong UUID would act on another
  // zone's resources.
  if (file.uuid != uuid) return fail("{} is the journal of {}", journal.path_.string(), file.uuid);
  journal.entries_ = std::move(file.entries);
  return std::optional(std::move(journal));
}

Result<size_t> ResourceJournal::plan(std::string kind, UndoAction undo) {
  // The entry joins the list before the write because persist writes the list as it stands.
  // Entries are only ever appended, so the index returned stays good for the later marks.
  entries_.push_back(
      {.kind = std::move(kind), .state = StepState::Planned, .undo = std::move(undo)});
  TRY(persist());
  return entries_.size() - 1;
}

Result<> ResourceJournal::mark(size_t index, StepState state) {
  // Memory changes before the file, so a step marked started is rolled back by this process even
  // when the write fails.
  if (index < entries_.size()) entries_[index].state = state;
  return persist();
}

Result<> ResourceJournal::mark_started(size_t index) {
  return mark(index, StepState::Started);
}

Result<> ResourceJournal::mark_done(size_t index) {
  return mark(index, StepState::Done);
}

Result<std::string> ResourceJournal::encode() const {
  for (const JournalEntry& entry : entries_) {
    // The other actions give a null pointer and are passed over. The test runs before persist
    // touches the file, so a path that can't be written down leaves the earlier journal in place.
    const auto* remove = entry.undo.get_if<UndoAction::RemovePath>();
    if (remove && !is_valid_utf8(remove->path)) {
      return invalid_payload("serialize journal: path contains invalid UTF-8 characters");
    }
  }
  return record::to_json_pretty(JournalFile{uuid_, entries_, finished_});
}

Result<> ResourceJournal::persist() const {
  return write_and_rename(path_, TRY(encode()));
}

// Callable only on an rvalue: the caller gives the journal up with std::move and should not plan
// or mark steps afterwards.
void ResourceJournal::finish_ok() && {
  finished_ = true;
  (void)remove_file(path_);
}

std::vector<UndoAction> ResourceJournal::rollback_actions() const {
  std::vector<UndoAction> actions;
  // Later steps may rest on earlier ones, so undo runs backwards. With zone-config done,
  // zone-install started and zoneroot planned, the result is the undo of zone-install, then of
  // zone-config. A started step counts because it may have done part of its work.
  for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
    if (entry->state == StepState::Started || entry->state == StepState::Done) {
      actions.push_back(entry->undo);
    }
  }
  return actions;
}

}  // namespace corvel::quarn
