#include "corveld-store/compute/boot_record.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_ENUM(BootState, doc("Enrollment lifecycle of a netboot MAC."),
            MEMBER(Discovered, "discovered"), MEMBER(Enrolling, "enrolling"),
            MEMBER(Enrolled, "enrolled"), MEMBER(Decommissioned, "decommissioned"));

CORVEL_ENUM(BootMode, doc("Per-node boot override, orthogonal to `BootState`."),
            MEMBER(Normal, "normal"), MEMBER(Rescue, "rescue"));

CORVEL_RECORD(BootProvenance,
              doc("What was captured about a node when its MAC was discovered, from the DHCP "
                  "relay-agent information (option 82) or from Redfish."),
              FIELD(rack), FIELD(port), FIELD(service_tag));

CORVEL_RECORD(
    BootRecord, doc("The boot identity of one admin-network MAC."),
    FIELD(mac).doc("The MAC in the canonical lower-case colon form, as `canonical_mac` gives it."),
    FIELD(state), FIELD(server_uuid), FIELD(assigned_pi), FIELD(kernel_args).defaulted(),
    FIELD(networking), FIELD(address), FIELD(boot_mode).defaulted(), FIELD(discovered_at),
    FIELD(rack), FIELD(port), FIELD(service_tag), FIELD(last_boot_at), FIELD(last_pi_booted),
    FIELD(root_shadow)
        .omit_empty()
        .secret()
        .doc("The crypt hash of the CN's root password. The booter passes it as the boot "
             "property `root_shadow` (`-B root_shadow=` and the hash) on a `normal` boot of an "
             "`enrolled` node, and the platform's `jarnvik-config` writes it into "
             "`/etc/shadow`. It is filled only into the reply to the booter's per-MAC fetch "
             "(`cn_boot_view`), from the root-password hash stored for the CN: the stored "
             "record never carries it, and the boot-record listing never fills it."));

CORVEL_RECORD(
    BootRecordUpdate,
    doc("The operator's update payload of a boot record. An absent field leaves the "
        "record's value unchanged; in this version no field can be cleared."),
    FIELD(assigned_pi), FIELD(kernel_args), FIELD(networking), FIELD(address),
    FIELD(server_uuid)
        .doc("Setting it performs the change from `enrolling` to `enrolled` atomically; an "
             "update that sets it on a record in any other state is refused."));

}  // namespace corvel::store
