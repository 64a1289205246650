// Storage clusters that registered themselves with the control plane, their secret-free views,
// and the one-time bootstrap tokens with which a new cluster registers without an operator's
// credential. The rules that the registry applies under its write lock are functions here; each
// checks everything before it changes anything.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvel-base/result.hpp"
#include "corvel-base/secret.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"

namespace corvel::store {

/// No catch-all: a surface is only what this version can serve.
enum class StorageClusterSurface { S3, Fs, Block };
CORVEL_DESCRIBED_ENUM(StorageClusterSurface);

enum class StorageClusterStatus { Healthy, Degraded, Unreachable, Unknown };
CORVEL_DESCRIBED_ENUM(StorageClusterStatus);

std::string default_storage_cluster_region();

struct ClusterFingerprint {
  std::string build_id;
  std::string git_commit;  ///< The full hash, or "unknown".
  CORVEL_DESCRIBED;
};

struct NewStorageCluster {
  std::string name;
  StorageClusterSurface surface = StorageClusterSurface::S3;
  std::string endpoint;
  Secret admin_token;
  std::string default_region = default_storage_cluster_region();
  std::optional<std::string> display_name;
  std::optional<std::string> s3_endpoint;
  std::optional<ClusterFingerprint> fingerprint;
  std::optional<Secret> bootstrap_token;
  std::optional<bool> force_fingerprint_update;
  CORVEL_DESCRIBED;
};

/// The record without its admin token and presigner secret.
struct StorageClusterView {
  Uuid id;
  std::string name;
  StorageClusterSurface surface = StorageClusterSurface::S3;
  std::string endpoint;
  std::string default_region = default_storage_cluster_region();
  std::optional<std::string> display_name;
  StorageClusterStatus status = StorageClusterStatus::Unknown;
  Time created_at;
  std::optional<Time> last_observed_at;
  std::optional<std::string> s3_endpoint;
  std::optional<std::string> public_s3_endpoint;
  std::optional<std::string> presigner_access_key_id;
  std::optional<ClusterFingerprint> fingerprint;
  std::optional<Time> fingerprint_changed_at;
  CORVEL_DESCRIBED;
};

/// The stored record: what the view shows, and the two secrets it leaves out.
struct StorageCluster {
  StorageClusterView shown;
  Secret admin_token;
  std::optional<Secret> presigner_secret_access_key;
  CORVEL_DESCRIBED;

  StorageClusterView view() && { return std::move(shown); }
};

/// The record that a registration makes: status unknown, created now, and the fingerprint's time
/// when it carries one; the bootstrap token and the forcing flag are not kept.
StorageCluster new_storage_cluster(const Uuid& id, NewStorageCluster request, Time now);

/// The presigner's two credentials are given together or cleared together.
Result<> check_presigner_pair(const std::optional<std::string>& access_key_id,
                              const std::optional<Secret>& secret_access_key);

/// The refusal of a name another cluster holds: "storage cluster name already in use: {}".
Error storage_cluster_name_in_use(const StorageCluster& cluster);

/// Both credential members empty clears the presigner.
struct SetPresignerRequest {
  std::optional<std::string> s3_endpoint;  ///< Absent: the stored one stays.
  std::string access_key_id;
  Secret secret_access_key;
  CORVEL_DESCRIBED;
};

struct NewClusterBootstrapToken {
  std::string description;
  std::optional<uint64_t> expires_in_seconds;
  CORVEL_DESCRIBED;
};

/// The only record that ever carries a token's secret, once.
struct ClusterBootstrapTokenIssued {
  Uuid id;
  std::string description;
  Secret secret;
  Time created_at;
  Time expires_at;
  CORVEL_DESCRIBED;
};

struct ClusterBootstrapToken {
  Uuid id;
  std::string description;
  std::string secret_hash;  ///< SHA-256 of the secret in lower-case hexadecimal.
  Time created_at;
  Time expires_at;
  std::optional<Time> consumed_at;
  std::optional<Uuid> consumed_by_cluster_id;
  CORVEL_DESCRIBED;
};

struct ClusterBootstrapTokenView {
  Uuid id;
  std::string description;
  Time created_at;
  Time expires_at;
  std::optional<Time> consumed_at;
  std::optional<Uuid> consumed_by_cluster_id;
  CORVEL_DESCRIBED;

  static ClusterBootstrapTokenView from(ClusterBootstrapToken token);
};

inline constexpr uint64_t BOOTSTRAP_TOKEN_DEFAULT_SECONDS = 86'400;
inline constexpr uint64_t BOOTSTRAP_TOKEN_MAX_SECONDS = 604'800;

/// How a token's secret is kept.
std::string bootstrap_token_hash(const Secret& secret);

struct IssuedBootstrapToken {
  ClusterBootstrapToken stored;
  ClusterBootstrapTokenIssued reply;
};

/// The row to store and the reply that shows `secret` once. A lifetime over seven days is an
/// invalid request.
Result<IssuedBootstrapToken> issue_bootstrap_token(const NewClusterBootstrapToken& request,
                                                   const Uuid& id, Secret secret, Time now);

/// Marks the token consumed by `cluster`, or refuses one that is consumed or has expired.
Result<> consume_bootstrap_token(ClusterBootstrapToken& token, const Uuid& cluster, Time now);

/// Sets, rotates or clears the presigner.
void apply_presigner(StorageCluster& cluster, SetPresignerRequest request);

/// For a registration of a cluster that is already there: refuses a changed fingerprint unless
/// forced, and gives whether the fingerprint was replaced.
Result<bool> reregister_fingerprint(StorageCluster& cluster, const NewStorageCluster& request,
                                    Time now);

}  // namespace corvel::store
