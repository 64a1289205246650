/*
 * Builds sandbox zone scripts by passing one `Zonecfg` through a row of emitters, each appending
 * its part. The header has to come first because it creates the configuration the rest adds to.
 * Values that vary in an attribute go through `checked_attr`, and the first refusal ends the
 * build. The shape script instead selects resources that the creating script has already made.
 */
#include "corveld-quarn/sandbox/build.hpp"

#include <fmt/format.h>

#include "corvel-base/text.hpp"
#include "corveld-quarn/sandbox/args.hpp"
#include "corveld-quarn/sandbox/error.hpp"
#include "corveld-quarn/sandbox/layout.hpp"

namespace corvel::quarn::sandbox {
namespace {

using E = SandboxZonecfgError;

}  // namespace

void emit_header(Zonecfg& script, std::string_view zonepath, const Uuid& zone) {
  script.line("create -b");
  script.set("zonepath", zonepath);
  script.set("brand", "bhyve");
  script.set("uuid", zone.to_string());
  script.line("set ip-type=exclusive");
  script.set("autoboot", "false");
  script.set("limitpriv", R"("default,proc_setid")");
  script.set("max-lwps", "256");
}

// Both checks come before the write, so a refused attribute leaves the script as it was. The
// length is in bytes: 250 pass, 251 do not.
Result<> checked_attr(Zonecfg& script, std::string_view name, std::string_view value) {
  if (name.contains('_')) return sandbox_error(E::AttrNameUnderscore{std::string(name)});
  if (value.size() > MAX_ATTR_VALUE_BYTES) {
    return sandbox_error(
        E::AttrValueTooLong{std::string(name), value.size(), MAX_ATTR_VALUE_BYTES});
  }
  script.attr(name, value);
  return {};
}

Result<> emit_shape_attrs(Zonecfg& script, uint64_t ram_mib, uint32_t vcpus) {
  script.attr("corvel-sandbox", "true");
  script.attr("failed", "corvel-sandbox");
  TRY(checked_attr(script, "ram", std::to_string(ram_mib)));
  TRY(checked_attr(script, "vcpus", std::to_string(vcpus)));
  script.attr("com1", "/dev/zconsole");
  script.attr("zlog-mode", "g--");
  return checked_attr(script, "zlog-name", "platform.log");
}

Result<> emit_identity_attrs(Zonecfg& script, const SandboxZoneSpec& spec) {
  TRY(checked_attr(script, "sandbox-vnic-over", spec.nic.nic_tag));
  TRY(checked_attr(script, "sandbox-vnic-mtu", std::to_string(spec.nic.mtu)));
  // With no addresses the attribute is left out, not written empty. The joined list counts against
  // the value limit as a whole: sixteen addresses of 15 characters make 255 bytes and are refused.
  if (!spec.nic.allowed_ips.empty()) {
    TRY(checked_attr(script, "sandbox-vnic-allowed-ips", join(spec.nic.allowed_ips, ",")));
  }
  // Written by its owner into the zone; a spec that makes no valid file makes no zone.
  TRY(VmmArgs::for_spec(spec));
  // The attribute holds only the file's path, since a kernel command line of up to 2047 bytes
  // could not fit in a value of 250.
  script.attr("bhyve-extra-opts", fmt::format("@{}", ARGS_FILE));
  return {};
}

void emit_runtime_fs(Zonecfg& script) {
  script.push_block(
      fmt::format("add fs\nset dir={}\nset special={}\nset type=lofs\n"
                  "add options \"ro\"\nadd options \"nodevices\"\nadd options \"nosuid\"\nend\n",
                  RUNTIME_MOUNT, RUNTIME_HOST_DIR));
}

void emit_disk_device(Zonecfg& script, std::string_view raw_path, std::string_view pci_slot) {
  script.push_block(fmt::format("add device\nset match={}\n{}{}end\n", raw_path,
                                property_line("model", "virtio"),
                                property_line("pci-slot", pci_slot)));
}

// The spec has a single NIC, so it is the primary one without any choice.
void emit_net(Zonecfg& script, const SandboxZoneSpec& spec) {
  script.push_block(fmt::format(
      "add net\nset physical={}\nset mac-addr={}\n{}{}end\n", spec.nic.vnic, ruin_mac(spec.nic.mac),
      property_line("model", "virtio"), property_line("primary", "true")));
}

Result<std::string> build_sandbox_zonecfg(const SandboxZoneSpec& spec) {
  // Checked before anything is emitted: the builder guest boots from its first disk, which must be
  // the root disk.
  if (spec.build_disk && !spec.root_disk) return sandbox_error(E::BuildDiskWithoutRootDisk{});
  Zonecfg script;
  emit_header(script, spec.zonepath(), spec.uuid);
  // The same figure caps physical, locked and swap memory: a guest of 1024 MiB gets 1280 for each.
  const uint64_t cap = spec.ram_mib + ZONE_MEMORY_OVERHEAD_MIB;
  script.capped_memory(cap, cap, cap);
  TRY(emit_shape_attrs(script, spec.ram_mib, spec.vcpus));
  TRY(emit_identity_attrs(script, spec));
  emit_runtime_fs(script);
  if (spec.root_disk) emit_disk_device(script, spec.root_disk->raw_path(), ROOT_DISK_SLOT);
  if (spec.build_disk) emit_disk_device(script, spec.build_disk->raw_path(), BUILD_DISK_SLOT);
  emit_net(script, spec);
  return std::move(script).text();
}

// The cap and the `ram` attribute must move together, or the guest would outgrow its zone: 2048
// MiB sets the caps to 2304m and `ram` to 2048. The selected resources must exist already, as they
// do in a zone from `build_sandbox_zonecfg`.
Result<std::string> build_sandbox_shape_zonecfg(uint64_t ram_mib, uint32_t vcpus) {
  if (ram_mib == 0 || vcpus == 0) return sandbox_error(E::ShapeTooSmall{});
  const uint64_t cap = ram_mib + ZONE_MEMORY_OVERHEAD_MIB;
  Zonecfg script;
  script.line(fmt::format(
      "select capped-memory; set physical={}m; set locked={}m; set swap={}m; end", cap, cap, cap));
  // No length check is needed, as a 64-bit number has at most 20 digits.
  script.line(fmt::format(R"(select attr name=ram; set value="{}"; end)", ram_mib));
  script.line(fmt::format(R"(select attr name=vcpus; set value="{}"; end)", vcpus));
  return std::move(script).text();
}

}  // namespace corvel::quarn::sandbox
