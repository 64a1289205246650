// Keeps the stored access token good. A refresh token may be spent only once, so the trade happens
// under the lock of config.json, on the pair that is in the file then: of many processes that find
// the token stale at the same moment, one trades and the others use what it saved.
#pragma once

#include <string>

#include "corvel-base/clock.hpp"
#include "corveladm/session/config.hpp"

namespace corveladm {

/// An access token of `config`, which has tokens, that lasts at least another minute. A pair that
/// the control plane issued is traded at `endpoint`.
Result<Secret> ensure_fresh(const Config& config, const std::string& endpoint,
                            const Clock& clock = system_clock());

}  // namespace corveladm
