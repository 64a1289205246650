// Reading a sandbox zone back from its configuration export: whether a zone is one, and the NIC
// that its attrs and its net resource describe. Both read line by line and never fail.
#pragma once

#include <optional>
#include <string_view>

#include "corvel-base/uuid.hpp"
#include "corveld-quarn/sandbox/nic.hpp"

namespace corvel::quarn::sandbox {

/// Whether an attr resource is named "corvel-sandbox" or "sandbox-vnic-over".
bool is_sandbox_export(std::string_view export_text);

/// The NIC of the instance's VNIC, with its host link and MTU; none when any of the three is
/// missing. Of repeated attrs and matching net resources the last one wins.
std::optional<SandboxNic> sandbox_nic_from_export(const Uuid& instance,
                                                  std::string_view export_text);

}  // namespace corvel::quarn::sandbox
