// The second half of every setup run, on both roads: the options resolved into a bootstrap plan,
// the bring-up preview, the artifacts, and the refusals of what cannot succeed, before the phase
// runs its genesis bootstrap, its converge, or both.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/file.hpp"
#include "corveladm/setup/dns_genesis.hpp"
#include "corveladm/setup/host.hpp"
#include "corveladm/setup/intent.hpp"
#include "corveladm/setup/opts.hpp"
#include "corveladm/setup/plan.hpp"

namespace corveladm::setup {

/// What an earlier founder pivot left on this host.
enum class PivotDisposition : uint8_t {
  NoPivot,         ///< no replacement zone: genesis may run
  Resumable,       ///< both replacements and both founders: resume the founders' retirement
  GrowAccepted,    ///< the replacement database beside both founders: the pivot goes on from it
  FounderRetired,  ///< both replacements and the founder database alone: it is left to retire
  NotResumable,    ///< anything else: a real bootstrap refuses
};

/// `descendants` are the replacement zones found, "corvel-fdb1" before "corvel-corveld1".
PivotDisposition pivot_bootstrap_disposition(const std::vector<std::string>& descendants,
                                             bool founder_fdb, bool founder_corveld);

/// The error for a channel, or an image directory, without the platform image.
Error missing_image_err(const std::optional<Path>& image_dir);

/// The zones the plan brings up, as the run prints them before it acts.
std::string bring_up_preview(const Plan& plan, bool dry_run);

Result<> run_flag_derived(SetupOpts opts, std::optional<AnswersHandoff> handoff,
                          std::optional<DnsGenesis> dns, SetupPhase phase, const SetupHost& host);

}  // namespace corveladm::setup
