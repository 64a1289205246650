// What a sandbox runs: its isolation, the template its root disk is cloned from, the process the
// guest starts, the outbound rule set it is bound by, a display, and the defaults of an exec.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/one_of.hpp"

namespace corvel::store {

/// Any name but "microvm" reads as `Unknown`, which no check lets be stored.
enum class SandboxIsolation { Microvm, Unknown };
CORVEL_DESCRIBED_ENUM(SandboxIsolation);

/// The `?isolation=` filter of a listing; it has no catch-all.
enum class SandboxIsolationSelector { Microvm, Unknown };
CORVEL_DESCRIBED_ENUM(SandboxIsolationSelector);

bool selects(SandboxIsolationSelector selector, SandboxIsolation isolation);

struct SandboxUser {
  uint32_t uid = 1000;
  uint32_t gid = 1000;
  CORVEL_DESCRIBED;
};

struct SandboxDisplaySpec {
  uint32_t width = 0;
  uint32_t height = 0;
  CORVEL_DESCRIBED;
};

struct SandboxTemplateRef {
  std::string name;
  std::string tag;
  std::optional<Uuid> build_id;
  CORVEL_DESCRIBED;

  /// "name:tag"; a text without a colon names the tag "default".
  static SandboxTemplateRef parse(std::string_view text);
  std::string reference() const;
};

/// When the start command counts as ready.
struct SandboxReadyCheck {
  struct Port {
    uint16_t port = 0;
    CORVEL_DESCRIBED;
  };
  struct Command {
    std::vector<std::string> argv;
    CORVEL_DESCRIBED;
  };
  CORVEL_ONE_OF(SandboxReadyCheck, Port, Command);
};

struct SandboxProcessSpec {
  std::vector<std::string> argv;
  std::map<std::string, std::string> env;
  std::string cwd;
  SandboxUser user;
  std::optional<std::string> user_name;
  std::optional<SandboxReadyCheck> ready;
  std::optional<uint32_t> ready_timeout_ms;
  CORVEL_DESCRIBED;

  /// The debug form names the environment's keys and never shows their values.
  std::string debug_text() const;
};

struct SandboxSpec {
  SandboxIsolation isolation = SandboxIsolation::Microvm;
  SandboxTemplateRef template_;
  SandboxProcessSpec process;
  std::optional<Uuid> egress_policy_id;
  std::optional<SandboxDisplaySpec> display;
  std::optional<std::string> default_user;
  std::optional<std::string> default_cwd;
  CORVEL_DESCRIBED;

  /// The compact JSON whose length the size limit bounds.
  std::string encoded() const;
};

}  // namespace corvel::store
