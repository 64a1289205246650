// Creating a zone: an OS zone (morlek-minimal) or a hardware VM (bhyve), from a normalised
// request.
//
// Every step that leaves something on the host is written to the create journal before it
// starts. A step that fails before the boot rolls the journalled steps back, newest first; an
// undo that fails too keeps the journal on disk for an operator. Booting and the wait for the
// guest's provisioning are not rolled back: the zone stays and their error is returned.
//
// A creation that was cut off (the program killed) leaves its journal, and with it a zone that
// was never finished. Creating that zone again first undoes what the journal records.
#pragma once

#include <variant>

#include "corvel-base/time.hpp"
#include "corveld-quarn/backend/traits.hpp"
#include "corveld-quarn/journal.hpp"
#include "corveld-quarn/spec.hpp"

namespace corvel::quarn {

/// How a brand's step sequence ended.
struct CreateOutcome {
  struct RollBack {
    Error error;
  };
  struct Finished {
    Result<> result;
  };
  std::variant<RollBack, Finished> end;
};

/// Takes the zone lock and creates the zone; the request's UUID on success.
Result<Uuid> create(ZoneHost& host, NicTagRegistrar& registrar, const VmCreateSpec& request,
                    Time now);

/// `create` under a lock the caller holds, with the journal in `journal_dir`.
Result<Uuid> create_in(ZoneHost& host, NicTagRegistrar& registrar, const VmCreateSpec& request,
                       const Path& journal_dir, Time now);

/// Whether a creation of the zone was cut off: its journal is still on the host.
Result<bool> create_interrupted(const Uuid& uuid, const Path& journal_dir = JOURNAL_DIRECTORY);

/// Takes the zone lock and undoes what a creation that was cut off did, by its journal: the zone
/// is halted if it runs, then each journalled step is undone, newest first, and the journal goes.
/// The first undo that fails ends it, and the journal stays for the next try.
Result<> undo_interrupted_create(ZoneHost& host, const Uuid& uuid);
Result<> undo_interrupted_create_in(ZoneHost& host, const Uuid& uuid, const Path& journal_dir);

/// Undoes the started and done steps, newest first; `error`, or the residue that remains.
Error rollback(ZoneHost& host, ResourceJournal journal, Error error);
Result<> execute_undo(ZoneHost& host, const UndoAction& action);

/// Boots the new zone when asked to, waits for its provisioning and clears its transition mark.
Result<> boot_and_finalize(ZoneHost& host, const VmCreateSpec& request);

/// The first tag that cannot be used fails the creation: the OS zone would not boot.
Result<> ensure_nic_tags_fail_closed(NicTagRegistrar& registrar, const VmCreateSpec& request);
/// Every tag is tried; failures are logged only, since a hardware VM runs on the raw link.
void ensure_nic_tags_best_effort(NicTagRegistrar& registrar, const VmCreateSpec& request);

CreateOutcome create_morlek_minimal(ZoneHost& host, NicTagRegistrar& registrar,
                                    const VmCreateSpec& request, ResourceJournal& journal,
                                    Time now);
CreateOutcome create_bhyve(ZoneHost& host, NicTagRegistrar& registrar, const VmCreateSpec& request,
                           ResourceJournal& journal, Time now);

/// The zone dataset's quota, reservations and reference limits, from what its volumes occupy.
Result<> apply_bhyve_quota(ZoneHost& host, const VmCreateSpec& request);

}  // namespace corvel::quarn
