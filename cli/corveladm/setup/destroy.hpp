// The teardown of what `setup apply` made on this headnode. It takes no resource flags: it looks
// on the host for everything that apply could have made and removes what is there, so that a
// profile or flags changed since cannot misdirect it.
#pragma once

#include <string>
#include <vector>

#include "corveladm/names.hpp"
#include "host-resources/resources/quarn.hpp"
#include "host-resources/setup.hpp"

namespace host_resources::resources {
class RealHost;
}

namespace corveladm::setup {

/// Every zone alias that apply could have made and that a teardown visits, in the order they are
/// added: the fixed aliases, each numbered series up to its first gap, then "corvel-dorvad".
Result<std::vector<std::string>> teardown_zones(const host_resources::resources::Quarn& host);

/// The teardown set: the host-private network, its boot service, the platform image with the
/// zones, and the global-zone agents.
Result<host_resources::setup::Setup> teardown_set(
    const std::shared_ptr<host_resources::resources::RealHost>& host);

/// Prints the teardown (dry run), or asks unless `yes` and tears down.
Result<> destroy(bool dry_run, bool yes);

}  // namespace corveladm::setup
