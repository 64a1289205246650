/*
 * Scripts the two ends of a zone's stay in the booted pool. Entry appends the marks to the zone's
 * complete script, and handover removes the same marks and adds the addresses that entry refuses
 * to carry.
 */
#include "corveld-quarn/sandbox/booted.hpp"

#include <fmt/format.h>

#include "corvel-base/text.hpp"
#include "corveld-quarn/sandbox/build.hpp"
#include "corveld-quarn/sandbox/error.hpp"

namespace corvel::quarn::sandbox {
namespace {

constexpr std::string_view MARKS[] = {"do-not-inventory", "sandbox-booted-pool"};

}  // namespace

Result<std::string> build_booted_entry_zonecfg(const SandboxZoneSpec& spec) {
  // The zone's own script would otherwise already write the allowed-address attribute, opening the
  // VNIC early and leaving handover to add it twice.
  if (!spec.nic.allowed_ips.empty()) {
    return sandbox_error(SandboxZonecfgError::BootedEntryAllowsAddress{});
  }
  Zonecfg script;
  script.push_block(TRY(build_sandbox_zonecfg(spec)));
  for (std::string_view mark : MARKS) TRY(checked_attr(script, mark, "true"));
  return std::move(script).text();
}

Result<std::string> build_booted_handover_zonecfg(const SandboxZoneSpec& spec) {
  Zonecfg script;
  for (std::string_view mark : MARKS) script.line(fmt::format("remove attr name={}", mark));
  if (!spec.nic.allowed_ips.empty()) {
    TRY(checked_attr(script, "sandbox-vnic-allowed-ips", join(spec.nic.allowed_ips, ",")));
  }
  return std::move(script).text();
}

}  // namespace corvel::quarn::sandbox
