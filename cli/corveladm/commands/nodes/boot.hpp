// The branches of `cn boot`, and the two reads that they share.
#pragma once

#include "corveladm/commands/nodes/cn.hpp"

namespace corveladm::commands {

inline constexpr std::string_view NO_DECLARED_NODES = "(no declared nodes in the boot policy)";

Result<admin::BootPolicy> read_boot_policy(const Client& client);

/// Every record, without its `root_shadow`.
Result<std::vector<admin::BootRecord>> read_boot_records(const Client& client);

extern const Command CN_BOOT_POLICY;
extern const Command CN_BOOT_DECLARED;
extern const Command CN_BOOT_CONVERGE;

}  // namespace corveladm::commands
