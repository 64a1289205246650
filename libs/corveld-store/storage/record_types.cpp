#include "corveld-store/storage/record_types.hpp"

#include "corveld-store/storage/apply_disposition.hpp"
#include "corveld-store/storage/dorvablock_image.hpp"
#include "corveld-store/storage/dorvablock_move.hpp"
#include "corveld-store/storage/dorvafs_plan.hpp"
#include "corveld-store/storage/dorvafs_secrets.hpp"
#include "corveld-store/storage/peer_moves.hpp"

namespace corvel::store {

std::span<const RecordType> storage_record_types() {
  // clang-format off
  static constexpr RecordType types[] = {
      listed<DorvadApplyDisposition>("DorvadApplyDisposition"),
      listed<DorvafsClusterSecrets>("DorvafsClusterSecrets"),
      listed<DorvafsNetwork>("DorvafsNetwork"),
      listed<NewDorvafsMaster>("NewDorvafsMaster"),
      listed<NewDorvafsStorageNode>("NewDorvafsStorageNode"),
      listed<NewDorvafsDeployment>("NewDorvafsDeployment"),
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
