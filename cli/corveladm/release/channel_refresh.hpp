// Mirroring the configured upstream channel into the in-cluster one. The control plane does the
// fetching, verifying and re-signing; the program starts the publish and follows it.
#pragma once

#include <optional>
#include <string>

#include "corvel-admin-client/types/control.hpp"
#include "corvel-base/clock.hpp"
#include "corveladm/names.hpp"

namespace corveladm::release {

/// Starts the publish (of `revision`, or of the channel's moving pointer) and, unless `no_wait`,
/// polls it every 5 seconds for up to an hour. Also the channel step of the fleet update.
Result<> refresh_channel(std::optional<std::string> revision, const Client& client, bool no_wait,
                         Clock& clock);

/// Whether a publish in this state has ended well; a failure when it has ended badly. `done` is
/// not the end of a publish: only `succeeded` is.
Result<bool> refresh_operation_complete(admin::OperationState state);

}  // namespace corveladm::release
