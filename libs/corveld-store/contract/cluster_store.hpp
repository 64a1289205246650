// What the control plane keeps about the data center as a whole: the cluster intent (immutable
// revisions, one active, and the proposals that make every revision after the first), the
// FoundationDB certificate authority, member bundles, status and topology approvals, the secrets
// and policy held under fixed names, the DNS-01 provider credentials, the console secret rollout
// and the peer-move log.
//
// The store checks little here: records come ready made and are kept as given, secrets are opaque
// bytes, and a read of something never written answers none rather than not found. Every record
// handed out is a copy, key material included.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/base/control_plane_policy.hpp"
#include "corveld-store/base/dns_provider.hpp"
#include "corveld-store/base/key_records.hpp"
#include "corveld-store/control/job_results.hpp"
#include "corveld-store/infra/certificates.hpp"
#include "corveld-store/infra/cluster_intent.hpp"
#include "corveld-store/infra/fdb_approval.hpp"
#include "corveld-store/infra/fdb_status.hpp"
#include "corveld-store/storage/peer_moves.hpp"

namespace corvel::store {

class ClusterStore {
 public:
  virtual ~ClusterStore();

  // The cluster intent.

  /// Imports the first revision with the policy derived from it, and projects its fault domains
  /// onto the nodes' placements. Once a revision is active, the same answers hash answers it
  /// unchanged and any other is refused.
  virtual Result<ClusterIntent> bootstrap_cluster_intent(ClusterIntent intent,
                                                         ControlPlanePolicy policy) = 0;
  /// The active revision.
  virtual Result<std::optional<ClusterIntent>> get_cluster_intent() = 0;
  virtual Result<std::optional<ClusterIntent>> get_cluster_intent_revision(uint64_t revision) = 0;
  virtual Result<std::optional<ClusterIntentProposal>> get_cluster_intent_proposal(
      const Uuid& id) = 0;
  /// Newest `proposed_at` first.
  virtual Result<std::vector<ClusterIntentProposal>> list_cluster_intent_proposals() = 0;
  /// Highest revision first.
  virtual Result<std::vector<ClusterIntent>> list_cluster_intent_revisions() = 0;
  /// Stores the proposal as given; refused for a taken id, before any revision, and for a base
  /// revision that is not the active one.
  virtual Result<ClusterIntentProposal> create_cluster_intent_proposal(
      ClusterIntentProposal proposal) = 0;
  /// Makes the next revision from the proposal, activates it, projects its fault domains and
  /// sets the policy's tolerance, all at `now`. A proposal approved before answers its revision
  /// again; one whose base is no longer active is refused.
  virtual Result<ClusterIntent> approve_cluster_intent_proposal(const Uuid& proposal_id,
                                                                Time now) = 0;

  // FoundationDB.

  virtual Result<std::optional<FdbCaRecord>> get_fdb_ca() = 0;
  /// The first candidate ever given becomes the authority; every caller gets that one back.
  virtual Result<FdbCaRecord> get_or_create_fdb_ca(FdbCaRecord candidate) = 0;
  /// The next queued answer if one waits, else the standing status.
  virtual Result<std::optional<FdbClusterStatus>> fdb_cluster_status() = 0;
  /// Stores the member's next version (1 for its first) and gives it back.
  virtual Result<CertificateBundle> put_fdb_member_bundle(const Uuid& member_id,
                                                          NewCertificateBundle bundle) = 0;
  virtual Result<std::optional<CertificateBundle>> get_latest_fdb_member_bundle(
      const Uuid& member_id) = 0;
  /// The operation's window, expired or spent ones included, until it is closed or replaced.
  virtual Result<std::optional<FdbStandingApproval>> get_fdb_standing_approval(
      FdbTopologyOperation operation) = 0;
  /// Replaces the window of the same operation whole.
  virtual Result<> open_fdb_standing_approval(FdbStandingApproval window) = 0;
  virtual Result<> close_fdb_standing_approval(FdbTopologyOperation operation) = 0;
  /// Takes one slot of the operation's window while it runs before `now` and has one left; the
  /// window as it stands after, or none.
  virtual Result<std::optional<FdbStandingApproval>> try_consume_fdb_standing_slot(
      FdbTopologyOperation operation, Time now) = 0;
  /// Newest `created_at` first, consumed and expired ones included.
  virtual Result<std::vector<FdbTopologyApproval>> list_fdb_topology_approvals() = 0;
  virtual Result<> create_fdb_topology_approval(FdbTopologyApproval approval) = 0;
  /// Consumes the live approval of the operation and plan (exact bytes) that expires first, or
  /// answers none.
  virtual Result<std::optional<FdbTopologyApproval>> consume_fdb_topology_approval(
      FdbTopologyOperation operation, std::string_view plan_hash, Time now,
      const Uuid& consumed_by) = 0;

  // Keys and policy.

  virtual Result<std::optional<std::string>> get_system_key(SystemKey key) = 0;
  /// Replaces the bytes under the name.
  virtual Result<> put_system_key(SystemKey key, std::string value) = 0;
  virtual Result<std::optional<ChannelSigningKeyRecord>> get_channel_signing_key() = 0;
  /// Stores the pair only when none is stored, and answers the stored one.
  virtual Result<ChannelSigningKeyRecord> init_channel_signing_key(
      ChannelSigningKeyRecord record) = 0;
  virtual Result<std::optional<ControlPlanePolicy>> get_control_plane_policy() = 0;
  virtual Result<> set_control_plane_policy(ControlPlanePolicy policy) = 0;

  // DNS provider credentials and the console secret rollout.

  /// Stores the credential under its checked reference, keeping the `created_at` of an earlier
  /// one, and answers it without its key.
  virtual Result<DnsProviderCredentialMetadata> put_dns_provider_credential(
      std::string reference, DnsProviderKind provider, DnsProviderSecret api_key) = 0;
  /// In byte order of the reference, without keys.
  virtual Result<std::vector<DnsProviderCredentialMetadata>> list_dns_provider_credentials() = 0;
  /// The whole credential, its key included; not found unless the reference matches exactly.
  virtual Result<DnsProviderCredential> resolve_dns_provider_credential(
      std::string_view reference) = 0;
  virtual Result<std::optional<ConsoleSecretRollout>> get_console_secret_rollout() = 0;
  /// Records the rollout; the same id again changes nothing, another id is refused.
  virtual Result<> create_console_secret_rollout(ConsoleSecretRollout rollout) = 0;
  /// Forgets the rollout of this id, if it is the one recorded.
  virtual Result<> delete_console_secret_rollout(const Uuid& id) = 0;

  // The peer-move log.

  /// Numbers the moves on from the last and stamps them with one time; answers the last number.
  virtual Result<uint64_t> append_peer_moves(std::vector<NewPeerMove> moves) = 0;
  /// At most `max_moves` moves after `cursor`, oldest first.
  virtual Result<PeerMovePage> peer_moves_since(uint64_t cursor, uint64_t max_moves) = 0;
  /// Drops the moves recorded before `before`; answers how many.
  virtual Result<uint64_t> trim_peer_moves(Time before) = 0;
  /// Blocks until the log's last number is beyond `cursor` or `timeout` has passed, and answers
  /// the number last read: one not beyond `cursor` means the time ran out.
  virtual Result<uint64_t> wait_peer_move(uint64_t cursor, Duration timeout) = 0;
};

}  // namespace corvel::store
