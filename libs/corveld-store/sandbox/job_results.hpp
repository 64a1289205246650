// What the node agent reports when it finishes a sandbox job, and the port blueprint that a
// create job carries to the node. Both ends lie outside the control plane: the JSON forms bind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"

namespace corvel::store {

/// The result of a sandbox create: the boot phases the node measured, in whole milliseconds.
struct SandboxCreateResult {
  uint32_t zone_create_millis = 0;
  uint32_t zone_boot_millis = 0;
  uint32_t vmm_start_millis = 0;
  uint32_t guest_to_agent_millis = 0;
  uint32_t ready_millis = 0;
  std::string runtime_stamp;
  /// A booted warm-pool entry was taken: the zone, boot and VMM phases ran before and read 0.
  bool pool = false;
  uint32_t take_network_millis = 0;
  CORVEL_DESCRIBED;
};

/// The result of exporting a template builder's disk as a gzip-compressed send stream.
struct SandboxTemplateExportResult {
  std::string sha256;
  uint64_t size_bytes = 0;
  uint64_t volume_bytes = 0;
  CORVEL_DESCRIBED;
};

/// The result of a sandbox destroy. A wedged VMM keeps its memory until the node reboots.
struct SandboxDestroyResult {
  std::optional<int32_t> wedged_vmm_pid;
  uint64_t stranded_bytes = 0;
  CORVEL_DESCRIBED;
};

/// The compiled blueprint of a sandbox's one port, in the node agent's own encoding.
struct SandboxPortBlueprint {
  Uuid port_id;
  uint64_t generation = 0;
  std::string blueprint_postcard_base64;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::store
