// The preview half of a sandbox row: the settings of guest ports reached from outside the cluster
// (a port with none is private), the bearer token of the private ports, and the changes to them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-record/described.hpp"
#include "corveld-store/sandbox/refusal.hpp"

namespace corvel::store {

struct Sandbox;

inline constexpr size_t MAX_SANDBOX_PORTS = 16;

struct SandboxPortGrant {
  uint16_t port = 0;
  bool public_ = false;
  Time updated_at;
  CORVEL_DESCRIBED;
};

struct SandboxPreviewState {
  /// The caller's text, stored as given; the debug form masks it.
  std::optional<std::string> token;
  /// Ascending by port, one grant a port, at most `MAX_SANDBOX_PORTS`.
  std::vector<SandboxPortGrant> ports;
  CORVEL_DESCRIBED;

  const SandboxPortGrant* port(uint16_t number) const;
  bool is_public(uint16_t number) const;
};

/// One change to a preview state. It has no wire form; its debug form hides the tokens.
struct SandboxPreviewChange {
  struct SetPort {
    uint16_t port = 0;
    bool public_ = false;
  };
  struct ClearPort {
    uint16_t port = 0;
  };
  struct RotateToken {
    std::string token;
  };
  /// The token to take when the row holds none.
  struct EnsureToken {
    std::string token;
  };
  std::variant<SetPort, ClearPort, RotateToken, EnsureToken> kind;

  std::string debug_text() const;
};

/// Applies the change and stamps `updated_at`; `generation` stays. Only a 17th port is refused.
SandboxOutcome apply_sandbox_preview(Sandbox& sandbox, const SandboxPreviewChange& change,
                                     Time now);

}  // namespace corvel::store
