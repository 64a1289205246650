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
    {.operation = "get_instance", .name = "get_instance", .wait = true, .fault = true},
    {.operation = "get_sandbox", .name = "get_sandbox", .wait = true, .fault = true},
    {.operation = "list_sandboxes_page", .name = "list_sandboxes_page", .wait = true},
    {.operation = "get_job", .name = "get_job", .fault = true},
    {.operation = "get_migration", .name = "get_migration", .fault = true},
    {.operation = "list_subnets_in_vpc", .name = "list_subnets_in_vpc", .fault = true},
    {.operation = "list_unbound_sandbox_instances",
     .name = "list_unbound_sandbox_instances",
     .fault = true},
    {.operation = "cas_migration", .name = "cas_migration", .fault = true, .write = true},
    {.operation = "put_migration", .name = "put_migration", .fault = true, .write = true},
    {.operation = "delete_instance", .name = "delete_instance", .fault = true, .write = true},
    {.operation = "fail_pending_job", .name = "fail_pending_job", .fault = true, .write = true},
    {.operation = "set_instance_host_cn",
     .name = "set_instance_host_cn",
     .fault = true,
     .write = true},
    {.operation = "record_sandbox_start_command",
     .name = "record_sandbox_start_command",
     .fault = true,
     .write = true},
    {.operation = "claim_unbound_sandbox_instance",
     .name = "claim_unbound_sandbox_instance",
     .fault = true,
     .write = true},
    {.operation = "clear_unbound_sandbox_instance",
     .name = "clear_unbound_sandbox_instance",
     .fault = true,
     .write = true},
    {.operation = "fill_external_subnet_from_answers",
     .name = "fill_external_subnet_from_answers",
     .fault = true,
     .write = true},
    {.operation = "create_sandbox_with_id", .name = "create_sandbox", .fault = true, .write = true},
    {.operation = "push_infra_zone_endpoint_job",
     .name = "push_infra_zone_endpoint_job",
     .fault = true,
     .landed = true,
     .write = true},
    {.operation = "put_infra_zone_endpoint_convergence_if",
     .name = "put_infra_zone_endpoint_convergence_if",
     .fault = true,
     .landed = true,
     .write = true},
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
  return Hooks{.operation = operation, .name = operation, .write = write};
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
