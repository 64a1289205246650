/*
 * Describes the port grants and preview state for the record layer, looks grants up, and applies
 * one change at a time to the sandbox row passed in. A lookup that finds no grant means the port
 * is private. Changes keep the grants sorted and unique, which the next insert depends on, and
 * touch the row in memory only.
 */
#include "corveld-store/sandbox/preview.hpp"

#include <algorithm>

#include "corvel-base/format.hpp"
#include "corvel-record/table.hpp"
#include "corveld-store/sandbox/sandbox.hpp"

namespace corvel::store {

CORVEL_RECORD(SandboxPortGrant,
              doc("One guest port with settings of its own. A port with none is private."),
              FIELD(port),
              FIELD(public_).named("public").doc("Reachable on its preview URL without the token."),
              FIELD(updated_at));

CORVEL_RECORD(SandboxPreviewState, doc("The preview half of the sandbox row."),
              FIELD(token).secret().defaulted().doc(
                  "The bearer token for the sandbox's private ports. `None` on a row written "
                  "before previews existed, until the owner first reads it."),
              FIELD(ports).defaulted().doc("Sorted by port, at most [`MAX_SANDBOX_PORTS`]."));

// A linear scan, kept short by the cap on grants. The pointer aims into `ports`, so inserting or
// erasing a grant can leave it dangling.
const SandboxPortGrant* SandboxPreviewState::port(uint16_t number) const {
  for (const auto& grant : ports)
    if (grant.port == number) return &grant;
  return nullptr;
}

bool SandboxPreviewState::is_public(uint16_t number) const {
  const auto* grant = port(number);
  return grant && grant->public_;
}

// Both token cases print fixed text, so the token stays out of whatever the result is written to.
// The last branch takes every alternative not named above it, so a new one needs its own branch.
std::string SandboxPreviewChange::debug_text() const {
  using C = SandboxPreviewChange;
  return std::visit(
      [](const auto& change) -> std::string {
        using T = std::decay_t<decltype(change)>;
        if constexpr (std::is_same_v<T, C::SetPort>)
          return fmt::format("SetPort {{ port: {}, public: {} }}", change.port, change.public_);
        else if constexpr (std::is_same_v<T, C::ClearPort>)
          return fmt::format("ClearPort {{ port: {} }}", change.port);
        else if constexpr (std::is_same_v<T, C::RotateToken>)
          return "RotateToken(<redacted>)";
        else
          return "EnsureToken(<redacted>)";
      },
      kind);
}

SandboxOutcome apply_sandbox_preview(Sandbox& sandbox, const SandboxPreviewChange& change,
                                     Time now) {
  auto& preview = sandbox.preview;
  using C = SandboxPreviewChange;
  if (const auto* set = std::get_if<C::SetPort>(&change.kind)) {
    auto found = std::ranges::find(preview.ports, set->port, &SandboxPortGrant::port);
    if (found != preview.ports.end()) {
      found->public_ = set->public_;
      found->updated_at = now;
    } else if (preview.ports.size() >= MAX_SANDBOX_PORTS) {
      // Nothing has been written at this point, so a refused row keeps even its `updated_at`.
      // Changing an existing grant still works at the cap, because the lookup comes first.
      return refuse(SandboxRefusal::TooManyPorts{MAX_SANDBOX_PORTS});
    } else {
      // The grants stay in port order: the new one goes before the first higher port.
      const auto higher =
          std::ranges::upper_bound(preview.ports, set->port, {}, &SandboxPortGrant::port);
      // With grants for 22 and 8080, setting 443 finds 8080 as the first higher port and gives 22,
      // 443, 8080.
      preview.ports.insert(higher, {set->port, set->public_, now});
    }
  } else if (const auto* clear = std::get_if<C::ClearPort>(&change.kind)) {
    std::erase_if(preview.ports, [&](const auto& grant) { return grant.port == clear->port; });
  } else if (const auto* rotate = std::get_if<C::RotateToken>(&change.kind)) {
    preview.token = rotate->token;
  } else if (!preview.token) {
    // Reached only by `EnsureToken` on a row without a token. A row that has one keeps it, so a
    // repeated call cannot replace a token already handed out.
    preview.token = std::get<C::EnsureToken>(change.kind).token;
  }
  sandbox.updated_at = now;
  return {};
}

}  // namespace corvel::store
