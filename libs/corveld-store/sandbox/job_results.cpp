/*
 * Gives the structs exchanged with the node agent about sandbox jobs their record descriptions:
 * the fields, which of them are defaulted, and their meaning. There is no logic here, and no field
 * is given a name other than its member's, so renaming a member has to be treated as a change to
 * the exchanged form.
 */
#include "corveld-store/sandbox/job_results.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

// The times are unsigned 32-bit milliseconds, enough for about 49 days. Read the three zone and
// VMM phases together with `pool`: a zero there can mean that the work was done earlier, so
// averages of boot times should keep pool takes apart.
CORVEL_RECORD(SandboxCreateResult,
              doc("The result of a successful sandbox create job: the boot phases the node "
                  "measured, in whole milliseconds."),
              FIELD(zone_create_millis)
                  .doc("Creating the zone: its configuration, datasets and "
                       "installation."),
              FIELD(zone_boot_millis)
                  .doc("Booting the zone until its brand hands control to the "
                       "VMM."),
              FIELD(vmm_start_millis).doc("Until the VMM is listening on its vsock."),
              FIELD(guest_to_agent_millis).doc("Until the guest agent answered the handshake."),
              FIELD(ready_millis).doc("The whole time from create to ready."),
              FIELD(runtime_stamp)
                  .defaulted()
                  .doc("The stamp of the runtime bundle the sandbox was built against."),
              FIELD(pool).defaulted().doc(
                  "Whether the sandbox took a booted entry of the node's warm pool; the zone, "
                  "boot and VMM phases then ran before the create and read zero."),
              FIELD(take_network_millis)
                  .defaulted()
                  .doc("For a pool take: applying the port blueprint, starting the port and "
                       "allowing the addresses."));

// The digest and `size_bytes` cover the compressed file, so both are checked against the bytes as
// downloaded, before unpacking. `volume_bytes` measures the disk instead and is not expected to
// match `size_bytes`.
CORVEL_RECORD(SandboxTemplateExportResult, doc("The result of a successful template export job."),
              FIELD(sha256).doc("SHA-256 of the uploaded gzip file, in lower-case hexadecimal."),
              FIELD(size_bytes).doc("Size of the uploaded gzip file in bytes."),
              FIELD(volume_bytes).doc("The volume size of the exported disk in bytes."));

// A default-constructed result stands for a destroy that left nothing behind: no pid and zero
// bytes.
CORVEL_RECORD(SandboxDestroyResult, doc("The result of a successful sandbox destroy job."),
              FIELD(wedged_vmm_pid)
                  .defaulted()
                  .doc("A VMM that survived its kill deadline; the node leaves the sandbox "
                       "rotation while its memory stays pinned."),
              FIELD(stranded_bytes).defaulted().doc("Guest memory the wedged VMM still pins."));

// `generation` sits beside the encoded text, so it can be compared without decoding the blueprint.
// Base64 makes four characters of every three bytes, so a blueprint of 300 bytes takes 400
// characters.
CORVEL_RECORD(SandboxPortBlueprint,
              doc("The tenant blueprint of a sandbox's one port, compiled when its create job "
                  "was queued."),
              FIELD(port_id).doc("The id of the sandbox's NIC, which is also the port's."),
              FIELD(generation).doc("The generation of the compiled blueprint."),
              FIELD(blueprint_postcard_base64)
                  .doc("The agent's port blueprint in its compact binary form, in base64."));

}  // namespace corvel::store
