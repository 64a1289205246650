// What the control plane asks of a compute node's agent: one job kind, with the identifiers and
// parameters the agent needs. The set of kinds is open, so whatever dispatches on a kind keeps a
// branch for the kinds it does not handle.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/one_of.hpp"
#include "corveld-store/compute/lifecycle.hpp"
#include "corveld-store/control/job_results.hpp"
#include "corveld-store/infra/fdb_address.hpp"
#include "corveld-store/infra/fdb_approval.hpp"
#include "corveld-store/infra/zone_spec.hpp"
#include "corveld-store/sandbox/job_results.hpp"
#include "corveld-store/services/live_migration.hpp"
#include "corveld-store/storage/dorvablock_image.hpp"
#include "corveld-store/storage/dorvablock_move.hpp"
#include "corveld-store/storage/dorvad_update.hpp"

namespace corvel::store {

struct JobKind {
  struct Provision {
    Uuid instance_id;
    CORVEL_DESCRIBED;
  };
  struct Start {
    Uuid instance_id;
    CORVEL_DESCRIBED;
  };
  struct Stop {
    Uuid instance_id;
    CORVEL_DESCRIBED;
  };
  struct Restart {
    Uuid instance_id;
    CORVEL_DESCRIBED;
  };
  struct Delete {
    Uuid instance_id;
    CORVEL_DESCRIBED;
  };
  struct ApplyPortBlueprint {
    Uuid instance_id;
    Uuid nic_id;
    CORVEL_DESCRIBED;
  };
  struct FipClaim {
    Uuid floating_ip_id;
    Uuid nic_id;
    Uuid instance_id;
    std::string fip_addr;
    std::optional<std::string> external_nic_tag;
    std::optional<uint16_t> vlan_id;
    std::optional<Ipv4Addr> external_gateway;
    std::optional<std::string> external_gateway_mac;
    uint64_t generation = 0;
    CORVEL_DESCRIBED;
  };
  struct FipRelease {
    Uuid floating_ip_id;
    std::string fip_addr;
    std::optional<std::string> external_nic_tag;
    std::optional<uint16_t> vlan_id;
    Uuid hosted_cn;
    CORVEL_DESCRIBED;
  };
  struct EdgeApply {
    Uuid edge_cluster_id;
    Uuid edge_instance_id;
    uint64_t desired_generation = 0;
    std::vector<uint8_t> manifest_bytes;
    CORVEL_DESCRIBED;
  };
  struct EdgeReap {
    Uuid edge_instance_id;
    CORVEL_DESCRIBED;
  };
  struct MigrateZfsSend {
    Uuid migration_id;
    Uuid instance_id;
    MigrationJobRole role;
    std::string dataset;
    std::optional<std::string> from_snap;
    std::string to_snap;
    std::optional<std::string> peer_endpoint;
    std::optional<std::string> peer_spki_sha256_hex;
    std::optional<std::string> ticket;
    CORVEL_DESCRIBED;
  };
  struct MigrateVmmStream {
    Uuid migration_id;
    Uuid instance_id;
    MigrationJobRole role;
    std::optional<std::string> peer_endpoint;
    std::optional<std::string> peer_spki_sha256_hex;
    std::optional<std::string> ticket;
    CORVEL_DESCRIBED;
  };
  struct MigrationProvisionTarget {
    Uuid migration_id;
    Uuid instance_id;
    CORVEL_DESCRIBED;
  };
  struct MigrateQuotaDance {
    Uuid migration_id;
    Uuid instance_id;
    std::string dataset;
    QuotaDanceOp op;
    CORVEL_DESCRIBED;
  };
  struct MigratePauseSource {
    Uuid migration_id;
    Uuid instance_id;
    CORVEL_DESCRIBED;
  };
  struct MigrateResumeSource {
    Uuid migration_id;
    Uuid instance_id;
    CORVEL_DESCRIBED;
  };
  struct MigrateTargetListen {
    Uuid migration_id;
    Uuid instance_id;
    CORVEL_DESCRIBED;
  };
  struct MigrateMountTarget {
    Uuid migration_id;
    Uuid instance_id;
    CORVEL_DESCRIBED;
  };
  struct ZephrunActivate {
    Uuid migration_id;
    Uuid instance_id;
    std::vector<Uuid> nic_ids;
    CORVEL_DESCRIBED;
  };
  struct ZephrunDeactivate {
    Uuid migration_id;
    Uuid instance_id;
    std::vector<Uuid> nic_ids;
    CORVEL_DESCRIBED;
  };
  struct MigrationCleanupTarget {
    Uuid migration_id;
    Uuid instance_id;
    CORVEL_DESCRIBED;
  };
  struct MigrationCleanupSource {
    Uuid migration_id;
    Uuid instance_id;
    CORVEL_DESCRIBED;
  };
  struct ResizeDisk {
    Uuid instance_id;
    Uuid disk_id;
    uint64_t size_bytes = 0;
    CORVEL_DESCRIBED;
  };
  struct ProvisionInfraZone {
    InfraZoneSpec spec;
    CORVEL_DESCRIBED;
  };
  struct InspectDorvadInfraZone {
    Uuid zone_uuid;
    Uuid candidate_image_uuid;
    std::optional<InfraImageSource> image_source;
    DorvadDataFormatContract data_format;
    CORVEL_DESCRIBED;
  };
  struct ReprovisionDorvadInfraZone {
    Uuid zone_uuid;
    Uuid candidate_image_uuid;
    DorvadDataFormatContract data_format;
    CORVEL_DESCRIBED;
  };
  struct FdbConfigure {
    Uuid zone_uuid;
    std::string redundancy;
    CORVEL_DESCRIBED;
  };
  struct FdbCoordinators {
    Uuid zone_uuid;
    std::vector<std::string> coordinator_addrs;
    CORVEL_DESCRIBED;
  };
  struct FdbExclude {
    Uuid zone_uuid;
    std::vector<std::string> addrs;
    bool no_wait = false;
    CORVEL_DESCRIBED;
  };
  struct FdbInclude {
    Uuid zone_uuid;
    std::vector<std::string> addrs;
    CORVEL_DESCRIBED;
  };
  struct UpdateInfraZoneMetadata {
    Uuid zone_uuid;
    ZoneMetadata set_customer_metadata;
    std::vector<std::string> restart_fmris;
    CORVEL_DESCRIBED;
  };
  struct SeedInfraZoneCerts {
    Uuid zone_uuid;
    ZoneMetadata set_customer_metadata;
    bool reset_bundle = false;
    CORVEL_DESCRIBED;
  };
  struct ReprovisionFdbInfraZone {
    Uuid zone_uuid;
    Uuid candidate_image_uuid;
    std::optional<InfraImageSource> image_source;
    uint32_t data_format_min_read = 0;
    CORVEL_DESCRIBED;
  };
  struct ReprovisionDorvafsInfraZone {
    Uuid zone_uuid;
    Uuid image_uuid;
    std::optional<InfraImageSource> image_source;
    CORVEL_DESCRIBED;
  };
  struct NocloudBuild {
    Uuid build_id;
    std::string vendor;
    std::string release;
    std::string zfs_dataset;
    std::string upload_put_url;
    std::string source_url;
    CORVEL_DESCRIBED;
  };
  struct FdbTransportCutover {
    Uuid zone_uuid;
    FdbCutoverPhase phase;
    std::vector<FdbAddress> coordinators;
    std::optional<FdbTlsMode> mode;
    CORVEL_DESCRIBED;
  };
  struct SandboxCreate {
    Uuid instance_id;
    Uuid sandbox_id;
    std::optional<std::string> template_snapshot;
    std::optional<uint64_t> build_disk_mib;
    std::optional<SandboxPortBlueprint> port_blueprint;
    CORVEL_DESCRIBED;
  };
  struct SandboxTemplateExport {
    Uuid instance_id;
    Uuid sandbox_id;
    Uuid build_id;
    std::string upload_put_url;
    std::optional<std::string> source_snapshot;
    CORVEL_DESCRIBED;
  };
  struct SandboxDestroy {
    Uuid instance_id;
    Uuid sandbox_id;
    CORVEL_DESCRIBED;
  };
  struct DorvablockMove {
    Uuid instance_id;
    Uuid move_id;
    MoveStep step;
    CORVEL_DESCRIBED;
  };
  struct DorvablockImage {
    Uuid image_id;
    Uuid attempt;
    Uuid volume;
    ImageStep step;
    CORVEL_DESCRIBED;
  };
  struct MigrateTovrinTarget {
    Uuid migration_id;
    Uuid instance_id;
    Uuid source_cn;
    uint32_t ring_attach_timeout_ms = 0;
    bool allow_engine_without_migrate_v1 = false;
    CORVEL_DESCRIBED;
  };
  struct MigrateTovrinSource {
    Uuid migration_id;
    Uuid instance_id;
    Uuid target_cn;
    std::string peer_endpoint;
    std::string peer_spki_sha256_hex;
    std::string ticket;
    std::optional<MigrateFinalIncrement> final_increment;
    uint32_t gate_timeout_ms = 0;
    bool allow_engine_without_migrate_v1 = false;
    CORVEL_DESCRIBED;
  };
  struct MigrateTovrinResume {
    Uuid migration_id;
    Uuid instance_id;
    MigrateTovrinSide side;
    CORVEL_DESCRIBED;
  };
  struct MigrateTovrinCancel {
    Uuid migration_id;
    Uuid instance_id;
    CORVEL_DESCRIBED;
  };
  struct MigrateTovrinStatus {
    Uuid migration_id;
    Uuid instance_id;
    CORVEL_DESCRIBED;
  };
  CORVEL_ONE_OF(JobKind, Provision, Start, Stop, Restart, Delete, ApplyPortBlueprint, FipClaim,
                FipRelease, EdgeApply, EdgeReap, MigrateZfsSend, MigrateVmmStream,
                MigrationProvisionTarget, MigrateQuotaDance, MigratePauseSource,
                MigrateResumeSource, MigrateTargetListen, MigrateMountTarget, ZephrunActivate,
                ZephrunDeactivate, MigrationCleanupTarget, MigrationCleanupSource, ResizeDisk,
                ProvisionInfraZone, InspectDorvadInfraZone, ReprovisionDorvadInfraZone,
                FdbConfigure, FdbCoordinators, FdbExclude, FdbInclude, UpdateInfraZoneMetadata,
                SeedInfraZoneCerts, ReprovisionFdbInfraZone, ReprovisionDorvafsInfraZone,
                NocloudBuild, FdbTransportCutover, SandboxCreate, SandboxTemplateExport,
                SandboxDestroy, DorvablockMove, DorvablockImage, MigrateTovrinTarget,
                MigrateTovrinSource, MigrateTovrinResume, MigrateTovrinCancel, MigrateTovrinStatus);

  /// What the job acts on: the instance, zone, edge instance, floating IP or image its kind
  /// names; the nil UUID for `nocloud_build` and `fdb_transport_cutover`.
  Uuid target_id() const;

  /// Overwrites the secrets the kind carries with "<redacted>": the migrate tickets, the
  /// presigned upload URLs and the secret entries of zone metadata. Other kinds stay as they are.
  void redact_secrets();
};

}  // namespace corvel::store
