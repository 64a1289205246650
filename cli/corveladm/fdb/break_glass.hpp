// The database reached directly, with fdbcli in its zone on this host, for when the control plane
// cannot answer: below quorum, in recovery, or before the data center exists.
#pragma once

#include "corvel-base/time.hpp"
#include "corveladm/names.hpp"
#include "corveladm/session/zone_exec.hpp"
#include "corveld-store/infra/fdb_status.hpp"

namespace corveladm::commands {

/// How long fdbcli may run. A recovery `configure` may take minutes; a hung one must not hang the
/// command for ever. CORVELADM_FDBCLI_TIMEOUT_SECS overrides it.
Duration fdbcli_bound();

struct FdbcliOutput {
  std::string out, err;
};

/// Runs one fdbcli command in the zone with that alias. A non-zero exit, a run that outlives the
/// bound, and one that prints more than `max_output` bytes are failures.
Result<FdbcliOutput> fdb_break_glass_exec(std::string_view alias, const std::string& command,
                                          size_t max_output = OUTPUT_LIMIT);

/// Announces, asks unless `yes`, runs, and fails on an "ERROR:" line as on a failed run.
Result<> fdb_break_glass_mutate(std::string_view alias, const std::string& command, bool yes);

Result<store::FdbClusterStatus> fdb_status_break_glass(std::string_view alias);

/// The first line of either stream that reports an error.
bool reports_error(std::string_view out, std::string_view err);

}  // namespace corveladm::commands
