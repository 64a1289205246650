// The zonecfg scripts of sandbox zones: the script that creates one, the script that changes its
// shape, and the emitters both pools build their scripts from. A failed emitter leaves its
// document half built; the builders then drop it, and no partial script is ever returned.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-quarn/sandbox/spec.hpp"
#include "corveld-quarn/zonecfg/script.hpp"

namespace corvel::quarn::sandbox {

inline constexpr size_t MAX_ATTR_VALUE_BYTES = 250;
/// What a zone's memory cap adds to its guest's memory.
inline constexpr uint64_t ZONE_MEMORY_OVERHEAD_MIB = 256;
inline constexpr std::string_view ROOT_DISK_SLOT = "0:4:0";
inline constexpr std::string_view BUILD_DISK_SLOT = "0:5:0";

/// "create -b", the zonepath, brand, uuid, exclusive IP stack, no autoboot, the privileges and the
/// cap on lightweight processes.
void emit_header(Zonecfg& script, std::string_view zonepath, const Uuid& zone);

/// An attribute whose name holds no underscore and whose value is at most 250 bytes.
Result<> checked_attr(Zonecfg& script, std::string_view name, std::string_view value);

/// The sandbox marks, memory, vCPUs and console attributes.
Result<> emit_shape_attrs(Zonecfg& script, uint64_t ram_mib, uint32_t vcpus);

/// The VNIC's host link, MTU and allowed addresses, and the argument file's attribute; refused
/// too when the spec makes no valid argument file.
Result<> emit_identity_attrs(Zonecfg& script, const SandboxZoneSpec& spec);

/// The runtime bundle, mounted read-only at /rt.
void emit_runtime_fs(Zonecfg& script);

void emit_disk_device(Zonecfg& script, std::string_view raw_path, std::string_view pci_slot);

void emit_net(Zonecfg& script, const SandboxZoneSpec& spec);

/// The script that creates the sandbox zone.
Result<std::string> build_sandbox_zonecfg(const SandboxZoneSpec& spec);

/// The script that changes an existing sandbox zone's memory and vCPUs.
Result<std::string> build_sandbox_shape_zonecfg(uint64_t ram_mib, uint32_t vcpus);

}  // namespace corvel::quarn::sandbox
