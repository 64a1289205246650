/*
 * Describes the facts gathered about one machine and reads them from JSON text. `facts_from_text`
 * parses first and then checks the disk names, so facts that come through it hold plain device
 * names only. The small methods answer questions about facts already read: a MAC in comparable
 * form, whether a disk may be used, and which disk has a given device name. The record texts
 * matter beyond documentation, since the field names become the JSON keys that `facts_hash`
 * covers.
 */
#include "corvel-config-core/facts/facts.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-config-core/answers/values.hpp"
#include "corvel-config-core/table.hpp"
#include "corvel-record/json.hpp"

namespace corvel::config {

// Renaming a field of this record or of those below changes the JSON key, and with it the hash of
// facts that hold the field.
CORVEL_RECORD(Identity, SETUP_RULES,
              doc("Machine identity, with the durable server UUID as primary."),
              FIELD(server_uuid).doc("The durable server UUID."),
              FIELD(uuid_source)
                  .doc("Where the UUID came from: `smbios`, `pool`, or `bootparam` (the Vesprix "
                       "precedence chain)."),
              FIELD(manufacturer)
                  .doc("SMBIOS manufacturer. Whitebox hardware often reports OEM placeholder "
                       "strings — best-effort only."),
              FIELD(product).doc("SMBIOS product name."),
              FIELD(serial).doc("Chassis serial number (best-effort; see `manufacturer`)."));

CORVEL_RECORD(Platform, SETUP_RULES, doc("Platform image / OS information."),
              FIELD(live_image).doc("Platform image buildstamp, e.g. `20260629T133041Z`."),
              FIELD(kvq_version).doc("KVQ version string, e.g. `7.0`."));

// `online` counts logical CPUs and the other two count physical parts. Two sockets of 16 cores
// make 32 cores, which show as 64 online when each core runs two threads.
CORVEL_RECORD(Cpu, SETUP_RULES, doc("CPU inventory."), FIELD(model).doc("Model string."),
              FIELD(sockets).doc("Populated sockets."),
              FIELD(cores_per_socket).doc("Physical cores per socket."),
              FIELD(online).doc("Online logical CPUs."));

CORVEL_RECORD(
    NicFact, SETUP_RULES, doc("One physical NIC."), FIELD(name).doc("Link name, e.g. `ixgbe0`."),
    FIELD(mac).doc("MAC address, normalized."), FIELD(link_up).doc("Whether the link is up."),
    FIELD(speed_mbps).doc("Link speed in Mb/s (0 when down/unknown, as dladm reports)."),
    FIELD(tags).omit_empty().doc("NIC tags assigned on a live system (free-form, many-to-many)."),
    FIELD(ip4addrs).omit_empty().doc("IPv4 addresses currently configured."),
    FIELD(aggregated_into)
        .doc("When this link is enslaved to a link aggregation, the aggregate's name (e.g. "
             "`mlxcx2` → `aggr0`). Absent on a standalone link or on the aggregate itself. "
             "Populated from `dladm show-aggr`. The resolver keeps enslaved members as "
             "selector/concrete candidates but *blocks* any binding that lands on one "
             "(`resolve/nic-selector-hit-aggregated-member`), rather than silently binding a bond "
             "member; the interview omits them from the binding picker and renders them "
             "unavailable."));

// `DiskFact::is_usable` reads `removable`, `pool_member` and `boot_media`, and `Facts::disk`
// searches by `device`. Sizes are in bytes here but in decimal gigabytes in a `DiskSelector`, so
// comparing the two takes a unit of 1,000,000,000.
CORVEL_RECORD(
    DiskFact, SETUP_RULES, doc("One disk."),
    FIELD(device).doc("Device name, e.g. `c2t5CD2E45C93D10100d0`."),
    FIELD(size_bytes).doc("Capacity in bytes."), FIELD(ssd).doc("Solid-state."),
    FIELD(removable).doc("Removable medium."),
    FIELD(bus).doc("Bus/transport as diskinfo reports it (`NVME`, `SCSI`, ...)."),
    FIELD(vendor).doc("Vendor string."), FIELD(product).doc("Product string."),
    FIELD(pool_member)
        .doc("Whether this disk is a member of an imported pool: the system pool, or any other, "
             "such as a boot pool. The distinction sysinfo's flat disk map cannot express."),
    FIELD(boot_media)
        .doc("Whether this disk holds what the machine boots from: a `VESPRIXBOOT` filesystem, or "
             "a member of a bootable pool. Never planned into a pool."),
    FIELD(serial).doc("The drive's serial number. Unlike the device name, it does not change "
                      "across boots or controllers."),
    FIELD(wwn).doc("The drive's WWN, when its device name carries one (NVMe EUI-64, SAS, MPxIO)."));

// The kind is the text of zpool and not a `PoolLayout`: `disk`, for instance, is none of the
// layout names.
CORVEL_RECORD(Vdev, SETUP_RULES, doc("One top-level vdev."),
              FIELD(kind).doc("Vdev kind as zpool reports it: `mirror`, `raidz2`, `disk`, ..."),
              FIELD(devices).omit_empty().doc("Member devices."));

// `bootable` has three states. Absent means unknown and must not be read as false.
CORVEL_RECORD(
    PoolFact, SETUP_RULES, doc("The existing zones pool (incumbent state; adopt-only)."),
    FIELD(name).doc("Pool name (conventionally `zones`)."),
    FIELD(encrypted).doc("Whether the pool is encrypted."),
    FIELD(size_bytes).doc("Pool size in bytes."),
    FIELD(created).doc("Pool creation time (Unix seconds)."),
    FIELD(vdevs).omit_empty().doc("The real vdev tree — sysinfo's flat \"Zpool Profile\" loses it "
                                  "(e.g. four striped mirror pairs report as \"mirror\")."),
    FIELD(bootable).doc("Whether the machine boots from it: its `bootfs` property is set. Absent "
                        "when it was not asked."));

CORVEL_RECORD(ZoneFact, SETUP_RULES, doc("One incumbent zone/VM."), FIELD(uuid).doc("Zone UUID."),
              FIELD(alias).doc("Operator alias, e.g. `corvel-fdb0`."),
              FIELD(brand).doc("Zone brand."), FIELD(state).doc("Running state."));

// Read `zones_unobservable` before the other two fields. An empty `zones` is left out when
// written, so its absence alone does not tell a machine without zones from one whose zones could
// not be listed.
CORVEL_RECORD(
    Incumbent, SETUP_RULES,
    doc("Incumbent workload state on a live system. Gathered with secret-bearing metadata values "
        "redacted (allowlist)."),
    FIELD(zones).omit_empty().doc("Zones and VMs present."),
    FIELD(has_control_plane).doc("Whether Corvel control-plane components are already present."),
    FIELD(zones_unobservable)
        .doc("Why this machine's zones could not be listed, when they could not: booted from the "
             "installer media over an installed pool, where `quarn` does not run. `zones` and "
             "`has_control_plane` then say nothing; the machine may have zones, a control plane "
             "among them."));

CORVEL_RECORD(
    Facts, SETUP_RULES,
    doc("A facts snapshot for one machine. Never hand-edited; fields are optional because "
        "gathering environments differ (install media vs. live system vs. BMC pre-boot)."),
    FIELD(facts_version).doc("Facts format version (`0.x`, no compatibility promise)."),
    FIELD(identity).doc("Machine identity."),
    FIELD(platform).doc("Platform image / OS information."), FIELD(cpu).doc("CPU inventory."),
    FIELD(memory_mib).doc("Physical memory, in MiB (as sysinfo reports it)."),
    FIELD(nics).omit_empty().doc("Physical NICs (merged sysinfo + dladm view)."),
    FIELD(disks).omit_empty().doc("All disks visible to the machine, pool members or not."),
    FIELD(pool).doc("The existing zones pool, when one exists (incumbent state)."),
    FIELD(incumbent).doc("Incumbent workload state on a live system."));

// An absent MAC and a malformed one both give nothing, so a caller that must tell them apart has
// to look at `mac` itself.
std::optional<std::string> NicFact::normalized_mac() const {
  return mac.and_then(normalize_mac);
}

// A flag that was not gathered does not equal `true`, so it does not rule the disk out. A disk
// with none of the three flags known counts as usable, and one flag set to true is enough to
// exclude it.
bool DiskFact::is_usable() const {
  return boot_media != true && removable != true && pool_member != true;
}

// Compares the name exactly and returns the first match, or null when there is none. The pointer
// leads into `disks`, so it must not be used after that list has changed or the facts are gone.
const DiskFact* Facts::disk(std::string_view device) const {
  auto found = std::ranges::find(disks, device, &DiskFact::device);
  return found == disks.end() ? nullptr : &*found;
}

namespace {

bool device_byte(char c) {
  return is_alnum(c) || c == '_' || c == '-';
}

}  // namespace

// Stops at the first bad name and reports its index and text. It looks at the form of each name
// only, so two disks with the same name pass.
Result<> check_disk_names(const Facts& facts) {
  for (size_t i = 0; i < facts.disks.size(); ++i) {
    const auto& device = facts.disks[i].device;
    // The test for an empty name must come first, because `front()` needs a character. `c0t1d0`
    // passes, `-f` fails on its first character, and `c0/d0` fails on the slash.
    if (!device.empty() && is_alnum(device.front()) && all_bytes(device, device_byte)) continue;
    return fail(
        "disks[{}].device {} is not a plain device name (a letter or digit, then "
        "[A-Za-z0-9_-])",
        i, quote(device));
  }
  return {};
}

// Facts built in some other way have not been through the name check; call `check_disk_names` on
// them where plain names are relied on.
Result<Facts> facts_from_text(std::string_view text) {
  auto facts = TRY(record::from_json<Facts>(text));
  // Comes after the parse because it needs the finished list. A failure here returns the error in
  // place of the facts, so no partly checked facts reach the caller.
  TRY(check_disk_names(facts));
  return facts;
}

}  // namespace corvel::config
