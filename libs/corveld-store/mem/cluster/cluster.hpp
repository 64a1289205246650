// The cluster family of the in-memory store: the cluster intent with its proposals and the
// placements it projects fault domains onto, FoundationDB's authority, bundles, status and
// approvals, the keys and policy, the DNS provider credentials and the console secret rollout,
// and the peer-move log. Its bodies are split by subject: cluster_intents.cpp, fdb.cpp, keys.cpp
// and peer_moves.cpp.
#pragma once

#include "corveld-store/contract/cluster_store.hpp"
#include "corveld-store/mem/frame.hpp"

namespace corvel::store::mem {

// Holds the in-memory store's cluster state operations as one thin class without data of its own:
// the records live in the areas of the Inner state that the Frame guards. Reads go through
// frame_.look and get a const Inner, changes go through frame_.change, and what leaves a call is a
// value rather than a pointer into the state. The peer-move wait goes through frame_.wait_for on
// the signal that an append hands to the frame.
class MemCluster final : public ClusterStore {
 public:
  // Keeps a reference, not a copy, so the frame has to outlive this object.
  explicit MemCluster(Frame& frame) : frame_(frame) {}

  // Repeatable: the same answers hash gets the stored intent back, another hash is a conflict.
  Result<ClusterIntent> bootstrap_cluster_intent(ClusterIntent intent,
                                                 ControlPlanePolicy policy) override;
  Result<std::optional<ClusterIntent>> get_cluster_intent() override;
  Result<std::optional<ClusterIntent>> get_cluster_intent_revision(uint64_t revision) override;
  Result<std::optional<ClusterIntentProposal>> get_cluster_intent_proposal(const Uuid& id) override;
  Result<std::vector<ClusterIntentProposal>> list_cluster_intent_proposals() override;
  Result<std::vector<ClusterIntent>> list_cluster_intent_revisions() override;
  Result<ClusterIntentProposal> create_cluster_intent_proposal(
      ClusterIntentProposal proposal) override;
  // Repeatable too: an approved proposal answers the revision it already became.
  Result<ClusterIntent> approve_cluster_intent_proposal(const Uuid& proposal_id, Time now) override;

  Result<std::optional<FdbCaRecord>> get_fdb_ca() override;
  Result<FdbCaRecord> get_or_create_fdb_ca(FdbCaRecord candidate) override;
  // Not a plain read: a queued status is removed as it is answered, so two calls in a row can
  // differ.
  Result<std::optional<FdbClusterStatus>> fdb_cluster_status() override;
  Result<CertificateBundle> put_fdb_member_bundle(const Uuid& member_id,
                                                  NewCertificateBundle bundle) override;
  Result<std::optional<CertificateBundle>> get_latest_fdb_member_bundle(
      const Uuid& member_id) override;
  Result<std::optional<FdbStandingApproval>> get_fdb_standing_approval(
      FdbTopologyOperation operation) override;
  Result<> open_fdb_standing_approval(FdbStandingApproval window) override;
  Result<> close_fdb_standing_approval(FdbTopologyOperation operation) override;
  // An empty optional covers both no window and a window that gives no slot.
  Result<std::optional<FdbStandingApproval>> try_consume_fdb_standing_slot(
      FdbTopologyOperation operation, Time now) override;
  Result<std::vector<FdbTopologyApproval>> list_fdb_topology_approvals() override;
  Result<> create_fdb_topology_approval(FdbTopologyApproval approval) override;
  Result<std::optional<FdbTopologyApproval>> consume_fdb_topology_approval(
      FdbTopologyOperation operation, std::string_view plan_hash, Time now,
      const Uuid& consumed_by) override;

  Result<std::optional<std::string>> get_system_key(SystemKey key) override;
  Result<> put_system_key(SystemKey key, std::string value) override;
  Result<std::optional<ChannelSigningKeyRecord>> get_channel_signing_key() override;
  // The first record stays; a later caller gets that one back and must use it instead of its own.
  Result<ChannelSigningKeyRecord> init_channel_signing_key(ChannelSigningKeyRecord record) override;
  Result<std::optional<ControlPlanePolicy>> get_control_plane_policy() override;
  Result<> set_control_plane_policy(ControlPlanePolicy policy) override;

  Result<DnsProviderCredentialMetadata> put_dns_provider_credential(
      std::string reference, DnsProviderKind provider, DnsProviderSecret api_key) override;
  Result<std::vector<DnsProviderCredentialMetadata>> list_dns_provider_credentials() override;
  Result<DnsProviderCredential> resolve_dns_provider_credential(
      std::string_view reference) override;
  Result<std::optional<ConsoleSecretRollout>> get_console_secret_rollout() override;
  Result<> create_console_secret_rollout(ConsoleSecretRollout rollout) override;
  // Deleting an id that is not the recorded one succeeds and leaves the record in place.
  Result<> delete_console_secret_rollout(const Uuid& id) override;

  Result<uint64_t> append_peer_moves(std::vector<NewPeerMove> moves) override;
  Result<PeerMovePage> peer_moves_since(uint64_t cursor, uint64_t max_moves) override;
  Result<uint64_t> trim_peer_moves(Time before) override;
  // Returns once the last number exceeds the cursor; the wait is bounded by the timeout.
  Result<uint64_t> wait_peer_move(uint64_t cursor, Duration timeout) override;

 private:
  Frame& frame_;
};

}  // namespace corvel::store::mem
