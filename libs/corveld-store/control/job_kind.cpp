/*
 * Describes each kind of agent job as a record with its own fields, then joins the records into
 * one union whose `kind` tag says which of them a value holds. Two methods work on a finished
 * value: `target_id` picks the id the job is about, and `redact_secrets` overwrites its
 * credentials in place. Both have cases for some kinds and a generic one for the rest, so a new
 * kind compiles without being named in either. Whoever adds one must check both, since a field
 * marked `secret` is not masked until `redact_secrets` has a case for its kind.
 */
#include "corveld-store/control/job_kind.hpp"

#include "corvel-record/table.hpp"
#include "corveld-store/base/redact.hpp"

namespace corvel::store {

// clang-format off
CORVEL_RECORD(JobKind::Provision, expected_as("struct variant JobKind::Provision"),
              FIELD(instance_id).doc("the instance"));
// `Start`, `Stop`, `Restart` and `Delete` carry the same single field as `Provision`, so the
// fields cannot tell the five apart; only the union's tag does.
CORVEL_RECORD(JobKind::Start, expected_as("struct variant JobKind::Start"),
              FIELD(instance_id).doc("the instance"));
CORVEL_RECORD(JobKind::Stop, expected_as("struct variant JobKind::Stop"),
              FIELD(instance_id).doc("the instance"));
CORVEL_RECORD(JobKind::Restart, expected_as("struct variant JobKind::Restart"),
              FIELD(instance_id).doc("the instance"));
CORVEL_RECORD(JobKind::Delete, expected_as("struct variant JobKind::Delete"),
              FIELD(instance_id).doc("the instance"));
// `target_id` gives the instance and not the port, so jobs for two NICs of one instance share a
// target and differ in `nic_id`.
CORVEL_RECORD(JobKind::ApplyPortBlueprint, expected_as("struct variant JobKind::ApplyPortBlueprint"),
              FIELD(instance_id).doc("the instance that owns the port"),
              FIELD(nic_id).doc("the NIC, which is the port"));
// `target_id` gives the instance here, because `instance_id` is tried before `floating_ip_id`. The
// release has no instance and yields the floating IP's id, so a claim and its release have
// different targets; match them by `floating_ip_id`.
CORVEL_RECORD(JobKind::FipClaim, expected_as("struct variant JobKind::FipClaim"),
              FIELD(floating_ip_id).doc("the floating IP"),
              FIELD(nic_id).doc("the instance's NIC the address maps to"),
              FIELD(instance_id).doc("the instance"),
              FIELD(fip_addr).doc("the floating address"),
              FIELD(external_nic_tag).doc("NIC tag of the external network's physical link"),
              FIELD(vlan_id).doc("VLAN of the floating IP's external subnet; none means untagged"),
              FIELD(external_gateway).defaulted().doc("gateway of the external subnet; the agent checks by ARP that `external_gateway_mac` answers for it"),
              FIELD(external_gateway_mac).defaulted().doc("the operator-set MAC address of that gateway, to which outbound frames on the external link are addressed"),
              FIELD(generation).doc("generation number of the claim"));
// The address, NIC tag and VLAN have to repeat those of the claim, since they lead the agent to
// the alias it must remove. The node comes from `hosted_cn`, as there is no instance to look it up
// by.
CORVEL_RECORD(JobKind::FipRelease, expected_as("struct variant JobKind::FipRelease"),
              FIELD(floating_ip_id).doc("the floating IP"),
              FIELD(fip_addr).doc("the floating address"),
              FIELD(external_nic_tag).doc("NIC tag of the external network's physical link"),
              FIELD(vlan_id).doc("VLAN of the external subnet, so that the agent finds the same `fipN` VNIC the claim used"),
              FIELD(hosted_cn).doc("the compute node that hosted the floating IP"));
// Of the two edge ids, `target_id` gives the instance's. The manifest travels as bytes, so nothing
// on the way should parse and re-encode it: that could change the bytes even where the meaning
// stays the same.
CORVEL_RECORD(JobKind::EdgeApply, expected_as("struct variant JobKind::EdgeApply"),
              FIELD(edge_cluster_id).doc("the edge cluster"),
              FIELD(edge_instance_id).doc("the edge instance"),
              FIELD(desired_generation).doc("generation of the desired state being applied"),
              FIELD(manifest_bytes).doc("the manifest payload, byte for byte"));
// Removal needs no manifest or generation. The target is the same id as for the `EdgeApply` jobs
// of that edge instance.
CORVEL_RECORD(JobKind::EdgeReap, expected_as("struct variant JobKind::EdgeReap"),
              FIELD(edge_instance_id).doc("the edge instance"));
// One record serves both ends of the stream, with `role` choosing the end. The three dial fields
// concern the source alone, which is why they may be absent. `from_snap` decides the amount sent:
// none sends everything up to `to_snap`, while "@migration-prev" sends just what changed after
// that snapshot.
CORVEL_RECORD(JobKind::MigrateZfsSend, expected_as("struct variant JobKind::MigrateZfsSend"),
              FIELD(migration_id).doc("the migration"),
              FIELD(instance_id).doc("the migrating instance"),
              FIELD(role).doc("the side this job runs on"),
              FIELD(dataset).doc("the dataset sent"),
              FIELD(from_snap).defaulted().doc("none on the initial send; \"@migration-prev\" on incremental passes"),
              FIELD(to_snap).doc("the snapshot the pass sends up to"),
              FIELD(peer_endpoint).defaulted().doc("source side only: base URL of the dial"),
              FIELD(peer_spki_sha256_hex).defaulted().doc("source side only: pinned SPKI digest of the target's listener"),
              FIELD(ticket).defaulted().secret().doc("source side only: the migrate ticket"));
// Has the dial fields of `MigrateZfsSend` but no dataset or snapshots, since it streams the VMM's
// state and not disk data. Its ticket needs its own case in `redact_secrets`; having the same
// field name is not enough, because the generic case there does nothing.
CORVEL_RECORD(JobKind::MigrateVmmStream, expected_as("struct variant JobKind::MigrateVmmStream"),
              FIELD(migration_id).doc("the migration"),
              FIELD(instance_id).doc("the migrating instance"),
              FIELD(role).doc("the side this job runs on"),
              FIELD(peer_endpoint).defaulted().doc("source side only: base URL of the dial"),
              FIELD(peer_spki_sha256_hex).defaulted().doc("source side only: pinned SPKI digest of the target's listener"),
              FIELD(ticket).defaulted().secret().doc("source side only: the migrate ticket"));
// As for the other migration kinds, `target_id` gives the instance and not the migration. Two
// migrations of one instance therefore share a target, and `migration_id` has to be compared to
// tell their jobs apart.
CORVEL_RECORD(JobKind::MigrationProvisionTarget, expected_as("struct variant JobKind::MigrationProvisionTarget"),
              FIELD(migration_id).doc("the migration"),
              FIELD(instance_id).doc("the migrating instance"));
// Each leg is a job of its own: jobs of one dance share the ids and the dataset, and `op` is what
// distinguishes them.
CORVEL_RECORD(JobKind::MigrateQuotaDance, expected_as("struct variant JobKind::MigrateQuotaDance"),
              FIELD(migration_id).doc("the migration"),
              FIELD(instance_id).doc("the migrating instance"),
              FIELD(dataset).doc("the dataset the dance applies to, `zones/<instance>`"),
              FIELD(op).doc("the leg to perform"));
// The side is fixed by the kind, not by a `role` field as in the stream jobs, so this job is only
// meaningful on the source node.
CORVEL_RECORD(JobKind::MigratePauseSource, expected_as("struct variant JobKind::MigratePauseSource"),
              FIELD(migration_id).doc("the migration"),
              FIELD(instance_id).doc("the migrating instance"));
// Concerns the source copy only. A ring-disk migration uses `MigrateTovrinResume` instead, where a
// field names the copy.
CORVEL_RECORD(JobKind::MigrateResumeSource, expected_as("struct variant JobKind::MigrateResumeSource"),
              FIELD(migration_id).doc("the migration"),
              FIELD(instance_id).doc("the migrating instance"));
// The source's stream jobs carry this listener's address and SPKI digest, so the listener has to
// be open and its digest known before those jobs can succeed.
CORVEL_RECORD(JobKind::MigrateTargetListen, expected_as("struct variant JobKind::MigrateTargetListen"),
              FIELD(migration_id).doc("the migration"),
              FIELD(instance_id).doc("the migrating instance"));
// The datasets are not listed, so the agent has just the two ids to find them by.
CORVEL_RECORD(JobKind::MigrateMountTarget, expected_as("struct variant JobKind::MigrateMountTarget"),
              FIELD(migration_id).doc("the migration"),
              FIELD(instance_id).doc("the migrating instance"));
// The NICs are listed in the job itself, so the agent acts on the set chosen when the job was
// built. There is no `role` field: "this side" is the side of the node that gets the job.
CORVEL_RECORD(JobKind::ZephrunActivate, expected_as("struct variant JobKind::ZephrunActivate"),
              FIELD(migration_id).doc("the migration"),
              FIELD(instance_id).doc("the migrating instance"),
              FIELD(nic_ids).doc("the instance's NICs to act on"));
// Matches `ZephrunActivate` field for field, so the tag alone decides between switching the NICs
// on and off. A field added to one probably concerns the other as well.
CORVEL_RECORD(JobKind::ZephrunDeactivate, expected_as("struct variant JobKind::ZephrunDeactivate"),
              FIELD(migration_id).doc("the migration"),
              FIELD(instance_id).doc("the migrating instance"),
              FIELD(nic_ids).doc("the instance's NICs to act on"));
// Has the same fields as `MigrationCleanupSource`, so the choice of kind is all that says which
// node's leftovers are removed.
CORVEL_RECORD(JobKind::MigrationCleanupTarget, expected_as("struct variant JobKind::MigrationCleanupTarget"),
              FIELD(migration_id).doc("the migration"),
              FIELD(instance_id).doc("the migrating instance"));
CORVEL_RECORD(JobKind::MigrationCleanupSource, expected_as("struct variant JobKind::MigrationCleanupSource"),
              FIELD(migration_id).doc("the migration"),
              FIELD(instance_id).doc("the migrating instance"));
// `size_bytes` is the whole new size and not a difference, so repeating the job asks for the same
// result. Growing a disk from 10 GiB to 20 GiB carries 21474836480, not 10737418240.
CORVEL_RECORD(JobKind::ResizeDisk, expected_as("struct variant JobKind::ResizeDisk"),
              FIELD(instance_id).doc("the instance"),
              FIELD(disk_id).doc("the disk record, for audit and idempotency"),
              FIELD(size_bytes).doc("the disk's new size in bytes"));
// The zone's id sits inside `spec`, where the generic case of `target_id` does not look, so this
// kind has a case of its own there. The same nesting gives it one in `redact_secrets`, which
// reaches into the spec's customer metadata.
CORVEL_RECORD(JobKind::ProvisionInfraZone, expected_as("struct variant JobKind::ProvisionInfraZone"),
              FIELD(spec).doc("the zone to provision"));
// This job says where to fetch the candidate image, while `ReprovisionDorvadInfraZone` does not.
// The image therefore has to be on the node by the time the zone is reprovisioned.
CORVEL_RECORD(JobKind::InspectDorvadInfraZone, expected_as("struct variant JobKind::InspectDorvadInfraZone"),
              FIELD(zone_uuid).doc("the zone"),
              FIELD(candidate_image_uuid).doc("the pinned candidate image"),
              FIELD(image_source).doc("where to fetch the image if the node lacks it"),
              FIELD(data_format).doc("the format contract of the candidate"));
// Repeats the image and format contract of the inspection but has no `image_source`. Passing a
// candidate other than the inspected one would make the inspection's result meaningless for this
// job.
CORVEL_RECORD(JobKind::ReprovisionDorvadInfraZone, expected_as("struct variant JobKind::ReprovisionDorvadInfraZone"),
              FIELD(zone_uuid).doc("the zone"),
              FIELD(candidate_image_uuid).doc("the pinned candidate image"),
              FIELD(data_format).doc("the format contract of the candidate"));
// The zone is where the agent acts, and it is what `target_id` returns, but the redundancy mode
// holds for the whole FoundationDB cluster. The same split between one zone and a cluster-wide
// effect applies to the next three kinds.
CORVEL_RECORD(JobKind::FdbConfigure, expected_as("struct variant JobKind::FdbConfigure"),
              FIELD(zone_uuid).doc("the FoundationDB zone"),
              FIELD(redundancy).doc("FoundationDB redundancy mode"));
// FoundationDB replaces its coordinators as a set, so the list has to be complete: an address left
// out stops being a coordinator.
CORVEL_RECORD(JobKind::FdbCoordinators, expected_as("struct variant JobKind::FdbCoordinators"),
              FIELD(zone_uuid).doc("the FoundationDB zone"),
              FIELD(coordinator_addrs).doc("the new coordinator addresses"));
// With `no_wait` the job can complete while the excluded processes still hold data, so completion
// then does not mean that they can be stopped.
CORVEL_RECORD(JobKind::FdbExclude, expected_as("struct variant JobKind::FdbExclude"),
              FIELD(zone_uuid).doc("the FoundationDB zone"),
              FIELD(addrs).doc("process addresses to exclude"),
              FIELD(no_wait).doc("do not wait for the data to move"));
// Reverses `FdbExclude` for the listed addresses. It has no `no_wait`, because including a process
// just makes it eligible for data again and there is nothing to drain.
CORVEL_RECORD(JobKind::FdbInclude, expected_as("struct variant JobKind::FdbInclude"),
              FIELD(zone_uuid).doc("the FoundationDB zone"),
              FIELD(addrs).doc("process addresses to include again"));
// As this is a merge, keys that are not listed keep their values. The order matters for the
// restarts: a service restarted before the merge could come up with the old values. An empty
// `restart_fmris` restarts nothing. The whole map is marked `secret`, not single keys, since any
// of its values may be sensitive.
CORVEL_RECORD(JobKind::UpdateInfraZoneMetadata, expected_as("struct variant JobKind::UpdateInfraZoneMetadata"),
              FIELD(zone_uuid).doc("the zone"),
              FIELD(set_customer_metadata).secret().doc("keys and values merged into the zone's customer metadata"),
              FIELD(restart_fmris).omit_empty().doc("FMRIs of the SMF service instances to restart after the merge"));
// Merges like `UpdateInfraZoneMetadata` but names no services to restart. Replacing a bundle that
// the zone already holds has to be asked for through `reset_bundle`, apart from the seed keys.
CORVEL_RECORD(JobKind::SeedInfraZoneCerts, expected_as("struct variant JobKind::SeedInfraZoneCerts"),
              FIELD(zone_uuid).doc("the zone"),
              FIELD(set_customer_metadata).secret().doc("the seed keys to merge"),
              FIELD(reset_bundle).defaulted().doc("replace the certificate bundle the zone holds"));
// `data_format_min_read` is there to be held against the zone's data: an on-disk format older than
// this is one the candidate cannot read, so swapping the image would leave that data unreadable.
CORVEL_RECORD(JobKind::ReprovisionFdbInfraZone, expected_as("struct variant JobKind::ReprovisionFdbInfraZone"),
              FIELD(zone_uuid).doc("the zone"),
              FIELD(candidate_image_uuid).doc("the candidate image"),
              FIELD(image_source).doc("where to fetch the image if the node lacks it"),
              FIELD(data_format_min_read).doc("the oldest on-disk data format the candidate image reads"));
// Unlike the other two reprovision kinds, this one carries no data format, just the image and its
// source.
CORVEL_RECORD(JobKind::ReprovisionDorvafsInfraZone, expected_as("struct variant JobKind::ReprovisionDorvafsInfraZone"),
              FIELD(zone_uuid).doc("the zone"),
              FIELD(image_uuid).doc("the image to run"),
              FIELD(image_source).doc("where to fetch the image if the node lacks it"));
// The two URLs are treated differently. Whoever holds the presigned one can write the object, so
// it is marked `secret` and masked by `redact_secrets`; `source_url` is public and stays readable.
// None of the ids `target_id` looks for is among the fields, so it returns `Uuid{}`, and builds
// have to be told apart by `build_id`.
CORVEL_RECORD(JobKind::NocloudBuild, expected_as("struct variant JobKind::NocloudBuild"),
              FIELD(build_id).doc("the image build"),
              FIELD(vendor).doc("the distribution vendor's identifier, which the agent resolves"),
              FIELD(release).doc("the vendor release the agent fetches and converts"),
              FIELD(zfs_dataset).doc("the ZFS pool or dataset the conversion builds into (`zones`)"),
              FIELD(upload_put_url).secret().doc("presigned object-store PUT URL the agent streams the gzip blob to"),
              FIELD(source_url).doc("the durable public GET URL that the registered image's `source_url` carries"));
// One record serves both phases, so an "activate" job still has a `mode`, which means nothing
// there. `target_id` returns `Uuid{}` for this kind although it has a zone; code that needs the
// member must read `zone_uuid` itself.
CORVEL_RECORD(JobKind::FdbTransportCutover, expected_as("struct variant JobKind::FdbTransportCutover"),
              FIELD(zone_uuid).doc("the FoundationDB member's zone"),
              FIELD(phase).doc("the phase to run"),
              FIELD(coordinators).omit_empty().doc("\"quiesce\" only: the new coordinator set; empty for \"activate\""),
              FIELD(mode).doc("\"quiesce\" only: the TLS mode to set before the restart; ignored for \"activate\""));
// `SandboxTemplateExport` and `SandboxDestroy` carry the same pair of ids. `target_id` gives the
// instance for all three, so the jobs of one sandbox share a target; `sandbox_id` is for matching
// the guest agent's answer.
CORVEL_RECORD(JobKind::SandboxCreate, expected_as("struct variant JobKind::SandboxCreate"),
              FIELD(instance_id).doc("the instance beside the sandbox; also the zone's name"),
              FIELD(sandbox_id).doc("the sandbox record's id, which the guest agent answers for"),
              FIELD(template_snapshot).doc("the ZFS snapshot the root disk is cloned from; none builds a diskless sandbox"),
              FIELD(build_disk_mib).doc("size in MiB of the blank build disk of a template-builder sandbox"),
              FIELD(port_blueprint).doc("the compiled blueprint of the sandbox's one port; none makes the node fetch it"));
// `build_id` ties the upload to its template build, but the target remains the builder's instance.
// The PUT URL alone is enough to write the object, which is why it is both marked `secret` and
// masked in `redact_secrets`.
CORVEL_RECORD(JobKind::SandboxTemplateExport, expected_as("struct variant JobKind::SandboxTemplateExport"),
              FIELD(instance_id).doc("the builder sandbox's instance; also the zone's name"),
              FIELD(sandbox_id).doc("the builder sandbox's id"),
              FIELD(build_id).doc("the template build this export belongs to"),
              FIELD(upload_put_url).secret().doc("presigned object-store PUT URL the agent streams the gzip data to; never logged"),
              FIELD(source_snapshot).doc("short name of a snapshot of the sandbox's root disk to ship instead of the build disk"));
CORVEL_RECORD(JobKind::SandboxDestroy, expected_as("struct variant JobKind::SandboxDestroy"),
              FIELD(instance_id).doc("the instance beside the sandbox"),
              FIELD(sandbox_id).doc("the sandbox"));
// A move is a series of jobs that share `move_id` and differ in `step`. `target_id` gives the
// instance, so it cannot tell two moves of one instance apart.
CORVEL_RECORD(JobKind::DorvablockMove, expected_as("struct variant JobKind::DorvablockMove"),
              FIELD(instance_id).doc("the instance whose disk moves"),
              FIELD(move_id).doc("the move"),
              FIELD(step).doc("the step to run"));
// No instance or zone is involved, so `target_id` falls through to `image_id`. A repeated import
// of an image has the same target, and `attempt` keeps its jobs apart from those of the earlier
// try.
CORVEL_RECORD(JobKind::DorvablockImage, expected_as("struct variant JobKind::DorvablockImage"),
              FIELD(image_id).doc("the image"),
              FIELD(attempt).doc("the import attempt"),
              FIELD(volume).doc("the image volume"),
              FIELD(step).doc("the step to run"));
// The engine flag appears in the source's record too. Each side reads its own job, so both have to
// be built with the same value for the two ends to agree.
CORVEL_RECORD(JobKind::MigrateTovrinTarget, expected_as("struct variant JobKind::MigrateTovrinTarget"),
              FIELD(migration_id).doc("the migration"),
              FIELD(instance_id).doc("the migrating instance"),
              FIELD(source_cn).doc("the source compute node"),
              FIELD(ring_attach_timeout_ms).doc("time limit in milliseconds for attaching the ring disks"),
              FIELD(allow_engine_without_migrate_v1).defaulted().doc("lab use only: migrate ring disks with an engine that does not offer `migrate-v1`"));
// This kind exists for the source alone, so the dial fields and the ticket are not `defaulted` as
// they are in `MigrateZfsSend`, where a target may lack them. `final_increment` waits for the gate
// because a paused guest no longer writes, so nothing it does can be missed by the last send; the
// time that send takes adds to the pause.
CORVEL_RECORD(JobKind::MigrateTovrinSource, expected_as("struct variant JobKind::MigrateTovrinSource"),
              FIELD(migration_id).doc("the migration"),
              FIELD(instance_id).doc("the migrating instance"),
              FIELD(target_cn).doc("the target compute node"),
              FIELD(peer_endpoint).doc("`wss://<target_admin_ip>:<port>`, base URL for the VMM stream"),
              FIELD(peer_spki_sha256_hex).doc("pinned SPKI digest of the target's listener"),
              FIELD(ticket).secret().doc("a migrate ticket of the outbound role for the target"),
              FIELD(final_increment).defaulted().doc("the last send of the zone's child datasets, run at the cutover gate while the guest is paused"),
              FIELD(gate_timeout_ms).doc("time limit in milliseconds at the cutover gate"),
              FIELD(allow_engine_without_migrate_v1).defaulted().doc("lab use only: migrate ring disks with an engine that does not offer `migrate-v1`"));
// One kind covers both ends, and `side` holds a single value, so one job cannot start both copies
// of the guest.
CORVEL_RECORD(JobKind::MigrateTovrinResume, expected_as("struct variant JobKind::MigrateTovrinResume"),
              FIELD(migration_id).doc("the migration"),
              FIELD(instance_id).doc("the migrating instance"),
              FIELD(side).doc("which copy of the guest resumes"));
CORVEL_RECORD(JobKind::MigrateTovrinCancel, expected_as("struct variant JobKind::MigrateTovrinCancel"),
              FIELD(migration_id).doc("the migration"),
              FIELD(instance_id).doc("the migrating instance"));
// Shares its two fields with `MigrateTovrinCancel`, so the tag is all that separates a question
// from a cancellation.
CORVEL_RECORD(JobKind::MigrateTovrinStatus, expected_as("struct variant JobKind::MigrateTovrinStatus"),
              FIELD(migration_id).doc("the migration"),
              FIELD(instance_id).doc("the migrating instance"));
// The tag shares the object with the alternative's own fields, so no field may be called `kind`,
// and none is. The quoted names do not depend on the C++ names: a type can be renamed here, but
// changing its string changes what a reader has to match. A value tagged "fip_claim", for example,
// holds the fields of `FipClaim`. An alternative needs both its record above and its entry here.
CORVEL_UNION(JobKind, internal("kind"),
             doc("What a compute node's agent is asked to do. Kinds about an instance carry the "
                 "target `instance_id`, so that an agent can look up the VM's state and drive the "
                 "lifecycle forward; edge kinds carry an `edge_instance_id`, and `manifest_bytes` "
                 "is the exact `kelbo` manifest payload the target compute node applies. The set of "
                 "kinds is open: adding a kind breaks no consumer."),
            ALTERNATIVE(Provision, "provision").doc("Drive a pending instance through provisioning to running."),
            ALTERNATIVE(Start, "start").doc("Power on an instance that was provisioned before and is stopped."),
            ALTERNATIVE(Stop, "stop").doc("Drive a running instance through stopping to stopped."),
            ALTERNATIVE(Restart, "restart").doc("Drive a running instance through stopping, pending and provisioning back to running, as one cycle on the agent."),
            ALTERNATIVE(Delete, "delete").doc("Remove the instance from its compute node; a node on which the zone never existed reports the job completed."),
            ALTERNATIVE(ApplyPortBlueprint, "apply_port_blueprint").doc("Apply again the compiled blueprint of one running port of the instance, at that port's current generation."),
            ALTERNATIVE(FipClaim, "fip_claim").doc("Realize a floating IP as a 1:1 NAT on the compute node that hosts the instance, as an alias on the `fipN` VNIC of the external link and VLAN."),
            ALTERNATIVE(FipRelease, "fip_release").doc("Undo a claim on the compute node that hosted it, removing the address from the same `fipN` VNIC."),
            ALTERNATIVE(EdgeApply, "edge_apply").doc("Make the target compute node run the edge instance from a manifest, at a generation of its desired state."),
            ALTERNATIVE(EdgeReap, "edge_reap").doc("Remove an edge instance that no longer has a desired binding to an edge cluster."),
            ALTERNATIVE(MigrateZfsSend, "migrate_zfs_send").doc("Send a dataset of the migrating instance, initially or incrementally, on one side of the stream."),
            ALTERNATIVE(MigrateVmmStream, "migrate_vmm_stream").doc("Stream the VMM's state of the migrating instance, on one side of the stream."),
            ALTERNATIVE(MigrationProvisionTarget, "migration_provision_target").doc("Provision the target zone of a migration."),
            ALTERNATIVE(MigrateQuotaDance, "migrate_quota_dance").doc("Perform one leg of the quota dance on the instance's dataset."),
            ALTERNATIVE(MigratePauseSource, "migrate_pause_source").doc("Pause the guest on the source node."),
            ALTERNATIVE(MigrateResumeSource, "migrate_resume_source").doc("Resume the guest on the source node."),
            ALTERNATIVE(MigrateTargetListen, "migrate_target_listen").doc("Open the listener on the target node that the source dials."),
            ALTERNATIVE(MigrateMountTarget, "migrate_mount_target").doc("Mount the received datasets in the target zone."),
            ALTERNATIVE(ZephrunActivate, "zephrun_activate").doc("Activate the instance's NICs on this side of the migration."),
            ALTERNATIVE(ZephrunDeactivate, "zephrun_deactivate").doc("Deactivate the instance's NICs on this side of the migration."),
            ALTERNATIVE(MigrationCleanupTarget, "migration_cleanup_target").doc("Remove what a migration left on the target node."),
            ALTERNATIVE(MigrationCleanupSource, "migration_cleanup_source").doc("Remove what a migration left on the source node."),
            ALTERNATIVE(ResizeDisk, "resize_disk").doc("Resize a disk of the instance."),
            ALTERNATIVE(ProvisionInfraZone, "provision_infra_zone").doc("Provision one zone of the control plane."),
            ALTERNATIVE(InspectDorvadInfraZone, "inspect_dorvad_infra_zone").doc("Inspect an object-storage zone against a pinned candidate image."),
            ALTERNATIVE(ReprovisionDorvadInfraZone, "reprovision_dorvad_infra_zone").doc("Reprovision an object-storage zone on a pinned candidate image."),
            ALTERNATIVE(FdbConfigure, "fdb_configure").doc("Set the redundancy mode of the FoundationDB cluster."),
            ALTERNATIVE(FdbCoordinators, "fdb_coordinators").doc("Change the coordinators of the FoundationDB cluster."),
            ALTERNATIVE(FdbExclude, "fdb_exclude").doc("Exclude processes from the FoundationDB cluster."),
            ALTERNATIVE(FdbInclude, "fdb_include").doc("Include processes in the FoundationDB cluster again."),
            ALTERNATIVE(UpdateInfraZoneMetadata, "update_infra_zone_metadata").doc("Merge keys into a control-plane zone's customer metadata and restart services after the merge."),
            ALTERNATIVE(SeedInfraZoneCerts, "seed_infra_zone_certs").doc("Merge the certificate seed keys into a control-plane zone's customer metadata."),
            ALTERNATIVE(ReprovisionFdbInfraZone, "reprovision_fdb_infra_zone").doc("Reprovision a FoundationDB zone on a candidate image."),
            ALTERNATIVE(ReprovisionDorvafsInfraZone, "reprovision_dorvafs_infra_zone").doc("Reprovision a file-storage zone on an image."),
            ALTERNATIVE(NocloudBuild, "nocloud_build").doc("Fetch a vendor release, convert it into an image and upload it to a presigned URL."),
            ALTERNATIVE(FdbTransportCutover, "fdb_transport_cutover").doc("Run one phase of a FoundationDB member's move to TLS transport."),
            ALTERNATIVE(SandboxCreate, "sandbox_create").doc("Build one agent sandbox on the compute node the instance was placed on."),
            ALTERNATIVE(SandboxTemplateExport, "sandbox_template_export").doc("Export the build disk of a template-builder sandbox as a gzip image to a presigned PUT URL."),
            ALTERNATIVE(SandboxDestroy, "sandbox_destroy").doc("Take one agent sandbox apart; a node on which the zone never existed reports the job completed."),
            ALTERNATIVE(DorvablockMove, "dorvablock_move").doc("Run one step of moving an instance's disk."),
            ALTERNATIVE(DorvablockImage, "dorvablock_image").doc("Run one step of importing an image into block storage."),
            ALTERNATIVE(MigrateTovrinTarget, "migrate_tovrin_target").doc("Prepare the target side of a ring-disk migration."),
            ALTERNATIVE(MigrateTovrinSource, "migrate_tovrin_source").doc("Run the source side of a ring-disk migration up to the cutover gate."),
            ALTERNATIVE(MigrateTovrinResume, "migrate_tovrin_resume").doc("Resume one copy of the guest of a ring-disk migration."),
            ALTERNATIVE(MigrateTovrinCancel, "migrate_tovrin_cancel").doc("Cancel a ring-disk migration."),
            ALTERNATIVE(MigrateTovrinStatus, "migrate_tovrin_status").doc("Report the state of a ring-disk migration."));
// clang-format on

Uuid JobKind::target_id() const {
  // The first two cases take precedence over the generic one. Without the second, a transport
  // cutover would match on `zone_uuid` and return its zone in place of `Uuid{}`.
  return match([](const ProvisionInfraZone& kind) { return kind.spec.zone_uuid; },
               [](const FdbTransportCutover&) { return Uuid{}; },
               [](const auto& kind) {
                 // Each test is made at compile time per kind, and the branches that do not apply
                 // are discarded, so a kind need not have all these members. The order decides
                 // when several are present: `FipClaim` has an instance and a floating IP and
                 // gives the instance, while `FipRelease` passes the first three tests by and
                 // gives `floating_ip_id`. A kind with none of the five, such as `NocloudBuild`,
                 // gives `Uuid{}`. A new kind is thus targeted by how its members are named.
                 if constexpr (requires { kind.instance_id; })
                   return kind.instance_id;
                 else if constexpr (requires { kind.zone_uuid; })
                   return kind.zone_uuid;
                 else if constexpr (requires { kind.edge_instance_id; })
                   return kind.edge_instance_id;
                 else if constexpr (requires { kind.floating_ip_id; })
                   return kind.floating_ip_id;
                 else if constexpr (requires { kind.image_id; })
                   return kind.image_id;
                 else
                   return Uuid{};
               });
}

// Changes the value itself, and the original texts cannot be got back from it. Call it on a copy
// meant for showing, not on a job that still has to run: the agent could not dial or upload with
// the masked values.
void JobKind::redact_secrets() {
  // An absent ticket stays absent, so the masked form still shows whether the job had one; a
  // target-side job does not seem to have gained a ticket.
  auto redact = [](std::optional<std::string>& text) {
    if (text) *text = REDACTED;
  };
  // These cases cover the kinds with a field marked `secret` above, and `ProvisionInfraZone` for
  // the metadata inside its spec. Tickets and upload URLs are replaced whole, while metadata maps
  // go through `redact_metadata`. The last case leaves other kinds unchanged and also accepts any
  // kind added later, so a forgotten case gives no compile error.
  match([&](MigrateZfsSend& kind) { redact(kind.ticket); },
        [&](MigrateVmmStream& kind) { redact(kind.ticket); },
        [](MigrateTovrinSource& kind) { kind.ticket = REDACTED; },
        [](NocloudBuild& kind) { kind.upload_put_url = REDACTED; },
        [](SandboxTemplateExport& kind) { kind.upload_put_url = REDACTED; },
        [](ProvisionInfraZone& kind) { redact_metadata(kind.spec.customer_metadata); },
        [](UpdateInfraZoneMetadata& kind) { redact_metadata(kind.set_customer_metadata); },
        [](SeedInfraZoneCerts& kind) { redact_metadata(kind.set_customer_metadata); },
        [](auto&) {});
}

}  // namespace corvel::store
