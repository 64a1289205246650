// The storage phase: the part of an approved install that works on the machine itself before its
// first restart. It refuses ports that cannot carry their network and disks that hold an installed
// system or another pool, all before any disk is written; then creates the pools, their datasets,
// swap and dump, carries the node configuration and root password onto the new pool, makes the
// pool bootable, copies the installer and its state onto the pool, waits for the install media to
// go, and restarts the machine. Without a pool to boot, the USB stick is made an ordinary boot
// stick last, just before the restart, so that it starts the installer until the pool holds it.
//
// Steps run one after another and the first failure ends the phase. Nothing done is undone: the
// way on is a new start from the install media, whose refusals then find what a failed run left.
#pragma once

#include <string_view>
#include <utility>

#include "corvel-base/clock.hpp"
#include "corvel-base/file.hpp"
#include "corvel-base/result.hpp"
#include "corvel-setupd/service/events.hpp"
#include "corvel-setupd/service/runner.hpp"
#include "corvel-setupd/service/storage/host_inputs.hpp"
#include "corvel-setupd/service/storage/resume_files.hpp"

namespace corvel::setupd::storage {

/// Never succeeds: it ends with the restart of the machine, or with the error of its step.
/// `work_dir` is made owner-only; an existing one must be this user's own directory.
Result<> run(const Path& work_dir, const Path& state_dir, EventLog& log, const ResumeInputs& resume,
             const HostInputs& host, const Runner& runner, Clock& clock = system_clock());

/// The work's outcome after its clean-up ran: either error alone, or both in one.
template <class T>
Result<T> after_cleanup(Result<T> work, const Result<>& cleanup) {
  if (cleanup) return work;
  if (work) return cleanup.error();
  return fail("{} (cleaning up afterwards failed too: {})", work.error().joined(),
              cleanup.error().joined());
}

}  // namespace corvel::setupd::storage
