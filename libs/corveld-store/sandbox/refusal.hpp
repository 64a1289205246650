// What a rule over a sandbox row gives: success, or the refusal that the store reports with the
// sandbox's id (`StoreError::Sandbox`). A refused rule has left the row as it was.
#pragma once

#include <expected>

#include "corveld-store/base/sandbox_state.hpp"

namespace corvel::store {

using SandboxOutcome = std::expected<void, SandboxRefusal>;

inline std::unexpected<SandboxRefusal> refuse(auto kind) {
  return std::unexpected(SandboxRefusal{kind});
}

}  // namespace corvel::store
