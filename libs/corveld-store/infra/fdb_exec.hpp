// The texts of the `fdbcli --exec` commands that change a cluster's configuration. Each checks its
// input first; addresses stand in the command as the caller wrote them, in the given order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"

namespace corvel::store {

/// "configure double"; only single, double and triple are configured.
Result<std::string> fdb_configure_exec(std::string_view redundancy_mode);

Result<std::string> fdb_coordinators_exec(const std::vector<std::string>& addresses);

/// "exclude ..." or "exclude no_wait ...".
Result<std::string> fdb_exclude_exec(const std::vector<std::string>& addresses, bool no_wait);

Result<std::string> fdb_include_exec(const std::vector<std::string>& addresses);

/// Refuses an empty set and the first address that is no literal FDB address, naming `label`.
Result<> validate_addrs(std::string_view label, const std::vector<std::string>& addresses);

}  // namespace corvel::store
