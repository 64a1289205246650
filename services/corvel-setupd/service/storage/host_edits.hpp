// Edits of host files and host-reported values: canonical MACs, the resolvers of a resolver
// configuration, the install media's loader.conf, and a pool's commands as the log shows them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-setupd/service/network/admin_nic.hpp"
#include "host-resources/resources/zfs.hpp"

namespace corvel::setupd::storage {

/// Six ":"-separated hexadecimal bytes, written "00:0c:29:ab:cd:ef". No other separator is known.
Result<std::string> normalize_mac(std::string_view text);

/// The link with every MAC canonical.
Result<admin_nic::NicLink> normalized(const admin_nic::NicLink& link);

/// The media's loader configuration made to boot the installed system: the headnode line and the
/// installer's lines go, the rest stays.
Result<std::string> loader_conf_for_vesprix(std::string_view text);

/// "zpool create -f ..., then zpool add -f ...".
Result<std::string> zpool_commands_shown(const host_resources::resources::ZpoolSpec& spec);

}  // namespace corvel::setupd::storage
