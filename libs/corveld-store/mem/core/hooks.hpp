// What a caller of the store can arm to exercise code written against it: a delay before an
// operation, a failure instead of it, or a failure after its change has landed. Only the
// operations of `HOOKED` consult them, each under its fixed name; arming any other name does
// nothing.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "corvel-base/clock.hpp"
#include "corvel-base/error.hpp"
#include "corveld-store/mem/core/hash.hpp"

namespace corvel::store::mem {

enum class Fault : uint8_t { Fail, NotFound, CommitUnknown };

/// The hooks that one operation consults, and the name they are armed under.
struct Hooks {
  std::string_view operation;
  std::string_view name;
  bool wait = false;
  bool fault = false;
  bool landed = false;
  bool write = false;
};

inline constexpr std::array<Hooks, 19> HOOKED{{
    {"get_instance", "get_instance", true, true, false, false},
    {"get_sandbox", "get_sandbox", true, true, false, false},
    {"list_sandboxes_page", "list_sandboxes_page", true, false, false, false},
    {"get_job", "get_job", false, true, false, false},
    {"get_migration", "get_migration", false, true, false, false},
    {"list_subnets_in_vpc", "list_subnets_in_vpc", false, true, false, false},
    {"list_unbound_sandbox_instances", "list_unbound_sandbox_instances", false, true, false, false},
    {"cas_migration", "cas_migration", false, true, false, true},
    {"put_migration", "put_migration", false, true, false, true},
    {"delete_instance", "delete_instance", false, true, false, true},
    {"fail_pending_job", "fail_pending_job", false, true, false, true},
    {"set_instance_host_cn", "set_instance_host_cn", false, true, false, true},
    {"record_sandbox_start_command", "record_sandbox_start_command", false, true, false, true},
    {"claim_unbound_sandbox_instance", "claim_unbound_sandbox_instance", false, true, false, true},
    {"clear_unbound_sandbox_instance", "clear_unbound_sandbox_instance", false, true, false, true},
    {"fill_external_subnet_from_answers", "fill_external_subnet_from_answers", false, true, false,
     true},
    {"create_sandbox_with_id", "create_sandbox", false, true, false, true},
    {"push_infra_zone_endpoint_job", "push_infra_zone_endpoint_job", false, true, true, true},
    {"put_infra_zone_endpoint_convergence_if", "put_infra_zone_endpoint_convergence_if", false,
     true, true, true},
}};

/// The hooks of an operation, looked up when the program is compiled; an operation outside the
/// table consults none.
consteval Hooks hooks_of(std::string_view operation, bool write) {
  for (const Hooks& hooks : HOOKED) {
    if (hooks.operation == operation) {
      if (hooks.write != write) throw "the operation takes the other kind of lock";
      return hooks;
    }
  }
  return Hooks{operation, operation, false, false, false, write};
}

/// The armed faults and delays and the counted calls, each table under its own mutex, which is
/// held for one lookup and never together with another lock.
class HookTables {
 public:
  explicit HookTables(MapSeeds& seeds);

  /// The name's next `count` calls meet `fault`; 0 disarms it.
  void arm(std::string_view name, uint32_t count, Fault fault);
  void delay(std::string_view name, Duration duration);
  uint64_t calls(std::string_view name) const;

  /// Counts the call, then sleeps for the armed delay on `clock`.
  void wait(std::string_view name, Clock& clock);
  /// Consumes one armed `Fail` or `NotFound`.
  std::optional<Error> fault(std::string_view name);
  /// Consumes one armed `CommitUnknown`.
  std::optional<Error> landed_fault(std::string_view name);

 private:
  struct Armed {
    uint32_t count = 0;
    Fault fault = Fault::Fail;
  };

  std::optional<Fault> consume(std::string_view name, bool landed);

  std::mutex faults_mutex_;
  HashMap<std::string, Armed> faults_;
  std::mutex delays_mutex_;
  HashMap<std::string, Duration> delays_;
  mutable std::mutex calls_mutex_;
  HashMap<std::string, uint64_t> call_counts_;
};

}  // namespace corvel::store::mem
