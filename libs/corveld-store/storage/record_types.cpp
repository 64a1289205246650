/*
 * Builds the storage layer's part of a type register: one fixed table in which each described
 * record or enum stands beside the name it is listed under, handed out as a read-only view. The
 * included headers supply the types, and nothing is computed or changed when a caller asks for the
 * table. A type passed to `listed` must be declared by then, so a new entry may need its header
 * included above. Types used as parts of others have rows of their own: `PeerMovePage` holds a
 * vector of `PeerMove`, and both are listed.
 */
#include "corveld-store/storage/record_types.hpp"

#include "corveld-store/storage/apply_disposition.hpp"
#include "corveld-store/storage/dorvablock_image.hpp"
#include "corveld-store/storage/dorvablock_move.hpp"
#include "corveld-store/storage/dorvad_view.hpp"
#include "corveld-store/storage/dorvafs_deployment.hpp"
#include "corveld-store/storage/dorvafs_plan.hpp"
#include "corveld-store/storage/dorvafs_secrets.hpp"
#include "corveld-store/storage/peer_moves.hpp"

namespace corvel::store {

// The array is `static`, so the returned span stays valid after the call; with an automatic array
// it would point at storage that is gone. Being `constexpr`, the table is built at compile time
// and callers share the one copy without locking. The span takes its length from the array, so a
// new row needs no count changed elsewhere. Each name is a string written next to its type, so
// renaming a type means editing both halves of its row. Formatting is switched off around the
// table to keep one entry on each line, which makes a mismatched pair easy to spot.
std::span<const RecordType> storage_record_types() {
  // clang-format off
  static constexpr RecordType types[] = {
      listed<DorvadApplyDisposition>("DorvadApplyDisposition"),
      listed<DorvadNodePlacement>("DorvadNodePlacement"),
      listed<DorvadDeploymentNetwork>("DorvadDeploymentNetwork"),
      listed<DorvadTopologySnapshot>("DorvadTopologySnapshot"),
      listed<DorvadDeploymentState>("DorvadDeploymentState"),
      listed<DorvadDeploymentSecrets>("DorvadDeploymentSecrets"),
      listed<NewDorvadDeployment>("NewDorvadDeployment"),
      listed<DorvadDataFormatContract>("DorvadDataFormatContract"),
      listed<DorvadUpdateCandidate>("DorvadUpdateCandidate"),
      listed<DorvadUpdateNodePhase>("DorvadUpdateNodePhase"),
      listed<DorvadUpdateNodeProgress>("DorvadUpdateNodeProgress"),
      listed<DorvadUpdateProgress>("DorvadUpdateProgress"),
      listed<DorvadZoneInspection>("DorvadZoneInspection"),
      listed<DorvadZoneReprovisionResult>("DorvadZoneReprovisionResult"),
      listed<DorvadReplacementRequest>("DorvadReplacementRequest"),
      listed<DorvadReplacementProgress>("DorvadReplacementProgress"),
      listed<DorvadReconfigurationKind>("DorvadReconfigurationKind"),
      listed<DorvadReconfigurationPhase>("DorvadReconfigurationPhase"),
      listed<DorvadReconfigurationNodePhase>("DorvadReconfigurationNodePhase"),
      listed<DorvadReconfigurationNodeProgress>("DorvadReconfigurationNodeProgress"),
      listed<DorvadScaleDownCapacityCheck>("DorvadScaleDownCapacityCheck"),
      listed<DorvadScaleDownProofCheckpoint>("DorvadScaleDownProofCheckpoint"),
      listed<DorvadScaleDownProgress>("DorvadScaleDownProgress"),
      listed<DorvadScaleDownUpdate>("DorvadScaleDownUpdate"),
      listed<DorvadReconfigurationProgress>("DorvadReconfigurationProgress"),
      listed<DorvadDeployment>("DorvadDeployment"),
      listed<DorvadNodeRole>("DorvadNodeRole"),
      listed<DorvadNodeDesiredState>("DorvadNodeDesiredState"),
      listed<DorvadNodeProvisionState>("DorvadNodeProvisionState"),
      listed<DorvadNodeMembershipState>("DorvadNodeMembershipState"),
      listed<DorvadNodeObservedHealth>("DorvadNodeObservedHealth"),
      listed<DorvadNodeStatus>("DorvadNodeStatus"),
      listed<DorvadScaleDownCapacityView>("DorvadScaleDownCapacityView"),
      listed<DorvadScaleDownProofView>("DorvadScaleDownProofView"),
      listed<DorvadScaleDownView>("DorvadScaleDownView"),
      listed<DorvadReconfigurationView>("DorvadReconfigurationView"),
      listed<DorvadDeploymentView>("DorvadDeploymentView"),
      listed<DorvafsClusterSecrets>("DorvafsClusterSecrets"),
      listed<DorvafsNetwork>("DorvafsNetwork"),
      listed<NewDorvafsMaster>("NewDorvafsMaster"),
      listed<NewDorvafsStorageNode>("NewDorvafsStorageNode"),
      listed<NewDorvafsDeployment>("NewDorvafsDeployment"),
      listed<DorvafsDeploymentState>("DorvafsDeploymentState"),
      listed<DorvafsMasterPlacement>("DorvafsMasterPlacement"),
      listed<DorvafsStoragePlacement>("DorvafsStoragePlacement"),
      listed<DorvafsDeploymentChange>("DorvafsDeploymentChange"),
      listed<DorvafsZoneView>("DorvafsZoneView"),
      listed<DorvafsDeploymentView>("DorvafsDeploymentView"),
      listed<DorvafsDeployment>("DorvafsDeployment"),
      listed<DorvafsZoneRole>("DorvafsZoneRole"),
      listed<DorvafsUpgradeState>("DorvafsUpgradeState"),
      listed<DorvafsUpgradeZonePhase>("DorvafsUpgradeZonePhase"),
      listed<DorvafsUpgradeRequest>("DorvafsUpgradeRequest"),
      listed<DorvafsUpgradeZone>("DorvafsUpgradeZone"),
      listed<DorvafsUpgrade>("DorvafsUpgrade"),
      listed<DorvafsUpgradePlan>("DorvafsUpgradePlan"),
      listed<UpgradeChange>("UpgradeChange"),
      listed<DorvafsZoneReprovisionResult>("DorvafsZoneReprovisionResult"),
      listed<MoveSnapshot>("MoveSnapshot"),
      listed<MoveStep>("MoveStep"),
      listed<MoveProbeResult>("MoveProbeResult"),
      listed<MoveCopyResult>("MoveCopyResult"),
      listed<ImageStep>("ImageStep"),
      listed<ImageProbeResult>("ImageProbeResult"),
      listed<ImageImportResult>("ImageImportResult"),
      listed<NewPeerMove>("NewPeerMove"),
      listed<PeerMove>("PeerMove"),
      listed<PeerMovePage>("PeerMovePage"),
  };
  // clang-format on
  return types;
}

}  // namespace corvel::store
