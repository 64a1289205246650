// Genesis runs as the leader of a process group of its own, whose id the state directory keeps
// while it runs. A service killed during genesis leaves that group running, and nothing else ends
// it until it next writes a line; so a run of the install ends the group that an earlier run left,
// and waits until it is gone, before it goes on. Two geneses never work on the host at once.
#pragma once

#include "corvel-base/clock.hpp"
#include "corvel-base/file.hpp"
#include "corvel-base/result.hpp"

namespace corvel::setupd::genesis_group {

/// "genesis-group" in the state directory: the group's id and this boot's start, in seconds.
Path path_of(const Path& state_dir);

/// Keeps the id of the group that genesis leads, from the moment it has started.
Result<> keep(const Path& state_dir, int group, Clock& clock = system_clock());

/// Once genesis has ended: the group is no one's to end any more.
void forget(const Path& state_dir);

/// Ends the kept group with SIGKILL and waits, up to `limit`, until none of it is left. A group
/// kept in an earlier boot of the machine, or no longer there, is forgotten without a signal.
Result<> end_earlier(const Path& state_dir, Clock& clock = system_clock(), Duration limit = 30s);

}  // namespace corvel::setupd::genesis_group
