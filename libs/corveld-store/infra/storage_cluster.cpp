/*
 * Applies the rules for registered storage clusters and for the one-time tokens that admit them.
 * issue_bootstrap_token produces a row holding the secret's hash and a reply holding the secret
 * itself, and consume_bootstrap_token later marks that row as used by one cluster.
 * new_storage_cluster builds the first record of a cluster, reregister_fingerprint judges the
 * build identity when it registers again, and apply_presigner changes its signing identity. The
 * functions change only the objects passed to them and are given the time, so finding rows,
 * matching a presented secret and saving the result fall to the caller.
 */
#include "corveld-store/infra/storage_cluster.hpp"

#include <chrono>

#include "corvel-crypto/digest.hpp"
#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {

CORVEL_ENUM(StorageClusterSurface, doc("The storage surface a registered cluster serves."),
            MEMBER(S3, "s3").doc("S3-compatible object surface (`dorvad` clusters with the "
                                 "`/admin/v1/*` admin API)."),
            MEMBER(Fs, "fs").doc("Filesystem surface (DorvaFS); registration is accepted, its "
                                 "forwarder endpoints are not implemented."),
            MEMBER(Block, "block")
                .doc("Block-volume surface; registration is accepted, its forwarder endpoints "
                     "are not implemented."));

// Unknown is both the status a new cluster starts with and the catch-all, so it can also stand for
// a status text that is none of the other three.
CORVEL_ENUM(
    StorageClusterStatus, doc("Operator-observed health of a registered cluster."),
    MEMBER(Healthy, "healthy").doc("The last probe succeeded and all nodes were alive."),
    MEMBER(Degraded, "degraded").doc("The last probe succeeded but at least one node was missing."),
    MEMBER(Unreachable, "unreachable")
        .doc("The last probe failed (connection refused, time-out, or a 5xx answer)."),
    MEMBER(Unknown, "unknown")
        .catch_all()
        .doc("No probe has run yet, or the last probe is too old to trust."));

CORVEL_RECORD(ClusterFingerprint, doc("The build identity of a registering cluster."),
              FIELD(build_id).doc("Package version of the cluster's `dorvad` build."),
              FIELD(git_commit)
                  .doc("Git commit built into `dorvad`: the 40-character hash, or \"unknown\" for "
                       "builds made without a git context."));

CORVEL_RECORD(
    NewStorageCluster, doc("Registration of a storage cluster."),
    FIELD(name).doc("Name of the cluster; one name per registered cluster."),
    FIELD(surface).doc("Which storage surface the cluster serves."),
    FIELD(endpoint).doc("Base URL of the cluster's own admin API (the `/admin/v1/*` family)."),
    FIELD(admin_token)
        .doc("Credential the control plane presents to that admin API; never returned by any "
             "read."),
    FIELD(default_region).defaulted().doc("S3 region name of the cluster."),
    FIELD(display_name).doc("Free-text label."),
    FIELD(s3_endpoint)
        .doc("S3 data-plane endpoint; a registering `dorvad` may give it here and skip the "
             "presigner call."),
    FIELD(fingerprint).doc("Build fingerprint of the registering cluster."),
    FIELD(bootstrap_token)
        .doc("Secret of a cluster bootstrap token, presented by a cluster that registers itself; "
             "the registration consumes it."),
    FIELD(force_fingerprint_update)
        .doc("For a re-registration with a different `fingerprint`: `true` accepts it and "
             "records a `fingerprint_changed` audit row; otherwise the registration is refused "
             "with 409."));

CORVEL_RECORD(
    StorageClusterView,
    doc("Wire-side projection of [`StorageCluster`] that **redacts every secret field** (admin "
        "token, presigner secret access key). This is what `GET /v1/storage/clusters` and `GET "
        "/v1/storage/clusters/{id}` return."),
    FIELD(id), FIELD(name), FIELD(surface), FIELD(endpoint), FIELD(default_region),
    FIELD(display_name), FIELD(status).doc("Last observed health."), FIELD(created_at),
    FIELD(last_observed_at).doc("Time of the last health observation."),
    FIELD(s3_endpoint).doc("S3 data-plane endpoint; absent when no presigner is configured."),
    FIELD(public_s3_endpoint).doc("Client-facing origin used for presigned URLs."),
    FIELD(presigner_access_key_id)
        .doc("Access key id of the cluster's presigner identity; present exactly when a "
             "presigner is configured. Not secret: it shows which identity signs."),
    FIELD(fingerprint), FIELD(fingerprint_changed_at));

// Flattening puts the view's members beside the two secrets at one level, with no nested "shown"
// object. A field added to StorageClusterView is thus stored and also handed out by view(), so a
// new secret belongs in this record and not in the view.
CORVEL_RECORD(StorageCluster, FIELD(shown).flatten(), FIELD(admin_token),
              FIELD(presigner_secret_access_key));

CORVEL_RECORD(SetPresignerRequest,
              doc("Sets, rotates or clears (both credentials empty) the presigner identity."),
              FIELD(s3_endpoint).doc("Absent: the cluster's existing `s3_endpoint` stays."),
              FIELD(access_key_id), FIELD(secret_access_key).doc("Stored, never returned."));

// The lifetimes in this text repeat BOOTSTRAP_TOKEN_DEFAULT_SECONDS and
// BOOTSTRAP_TOKEN_MAX_SECONDS, so a change to either constant has to be made here too.
CORVEL_RECORD(
    NewClusterBootstrapToken, FIELD(description).doc("Free-text label, echoed in the audit rows."),
    FIELD(expires_in_seconds).doc("Lifetime; absent means 24 hours, at most 7 days (604800 s)."));

CORVEL_RECORD(ClusterBootstrapTokenIssued, FIELD(id), FIELD(description),
              FIELD(secret).doc("The token secret, shown once."), FIELD(created_at),
              FIELD(expires_at));

CORVEL_RECORD(ClusterBootstrapToken, FIELD(id), FIELD(description),
              FIELD(secret_hash).doc("SHA-256 of the secret in hexadecimal."), FIELD(created_at),
              FIELD(expires_at), FIELD(consumed_at), FIELD(consumed_by_cluster_id));

CORVEL_RECORD(ClusterBootstrapTokenView,
              doc("Wire-side projection of [`ClusterBootstrapToken`] — omits the hash because "
                  "hash-disclosure helps no one and complicates an eventual rotation to argon2."),
              FIELD(id), FIELD(description), FIELD(created_at), FIELD(expires_at),
              FIELD(consumed_at), FIELD(consumed_by_cluster_id));

// Initializes default_region in both the registration request and the view, which keeps the two
// defaults the same.
std::string default_storage_cluster_region() {
  return "us-east-1";
}

// Names each member except secret_hash. A member added to both records must be added here as well,
// or the view would show its default value.
ClusterBootstrapTokenView ClusterBootstrapTokenView::from(ClusterBootstrapToken token) {
  return {.id = token.id,
          .description = std::move(token.description),
          .created_at = token.created_at,
          .expires_at = token.expires_at,
          .consumed_at = token.consumed_at,
          .consumed_by_cluster_id = token.consumed_by_cluster_id};
}

// The result depends on the secret alone, so a presented secret can be hashed again and compared
// with the stored row. Another algorithm here would leave the tokens already stored without a
// match.
std::string bootstrap_token_hash(const Secret& secret) {
  return crypto::sha256_hex(secret.expose());
}

Result<IssuedBootstrapToken> issue_bootstrap_token(const NewClusterBootstrapToken& request,
                                                   const Uuid& id, Secret secret, Time now) {
  // Only an absent lifetime takes the default of 86,400 seconds. An explicit 0 is kept and makes
  // expires_at equal to now, so consume_bootstrap_token refuses that token from the start.
  const auto lifetime = request.expires_in_seconds.value_or(BOOTSTRAP_TOKEN_DEFAULT_SECONDS);
  // The limit itself is allowed: 604,800 passes and 604,801 is refused. Testing before the
  // addition below keeps huge values out of the conversion to a duration.
  if (lifetime > BOOTSTRAP_TOKEN_MAX_SECONDS) {
    return Error(fmt::format("expires_in_seconds {} exceeds the limit of {} (7 days)", lifetime,
                             BOOTSTRAP_TOKEN_MAX_SECONDS));
  }
  const auto expires_at = now + std::chrono::seconds(lifetime);
  // The hash has to be taken here, before the secret is moved into the reply. The two consumed
  // fields are left empty, which marks the token as unused.
  ClusterBootstrapToken stored{.id = id,
                               .description = request.description,
                               .secret_hash = bootstrap_token_hash(secret),
                               .created_at = now,
                               .expires_at = expires_at};
  return IssuedBootstrapToken{.stored = std::move(stored),
                              .reply = {.id = id,
                                        .description = request.description,
                                        .secret = std::move(secret),
                                        .created_at = now,
                                        .expires_at = expires_at}};
}

Result<> consume_bootstrap_token(ClusterBootstrapToken& token, const Uuid& cluster, Time now) {
  // Both refusals come before the first write, so a refused token is unchanged. A token that is
  // both consumed and expired is reported as consumed.
  if (token.consumed_at) {
    return conflict("cluster bootstrap token {} was already consumed", token.id.to_string());
  }
  // The moment of expiry is already too late: with the default lifetime, a token is accepted
  // 86,399 seconds after its creation and refused at 86,400.
  if (now >= token.expires_at) {
    return conflict("cluster bootstrap token {} has expired", token.id.to_string());
  }
  // The first check above tests this field, so single use depends on the caller saving the changed
  // row.
  token.consumed_at = now;
  token.consumed_by_cluster_id = cluster;
  return {};
}

void apply_presigner(StorageCluster& cluster, SetPresignerRequest request) {
  auto& shown = cluster.shown;
  // This comes before the test for clearing, so a request that clears the credentials can still
  // replace the endpoint, and one without an endpoint leaves the stored value in place.
  if (request.s3_endpoint) shown.s3_endpoint = std::move(request.s3_endpoint);
  // Both halves are reset together, so that an access key id is never left behind without its
  // secret.
  if (request.access_key_id.empty() && request.secret_access_key.empty()) {
    shown.presigner_access_key_id.reset();
    cluster.presigner_secret_access_key.reset();
    return;
  }
  // Setting and rotating are the same step: both halves are overwritten, and no old id stays
  // paired with a new secret.
  shown.presigner_access_key_id = std::move(request.access_key_id);
  cluster.presigner_secret_access_key = std::move(request.secret_access_key);
}

// False means that nothing changed and true that the fingerprint was replaced, which lets a caller
// tell when a change needs recording. Nothing else from the request is applied to the cluster
// here.
Result<bool> reregister_fingerprint(StorageCluster& cluster, const NewStorageCluster& request,
                                    Time now) {
  auto& shown = cluster.shown;
  // A request without a fingerprint makes no claim about the build, so the stored one stays.
  if (!request.fingerprint || request.fingerprint == shown.fingerprint) return false;
  // The flag is optional, and comparing it with true treats an absent flag like false: both refuse
  // the change.
  if (request.force_fingerprint_update != true) {
    return conflict(
        "storage cluster {} is registered with another build fingerprint; set "
        "force_fingerprint_update to accept the new one",
        shown.name);
  }
  // The time is written together with the fingerprint, so it dates the value now stored.
  // Registering the same fingerprint again does not reach this point and keeps the old time.
  shown.fingerprint = request.fingerprint;
  shown.fingerprint_changed_at = now;
  return true;
}

Error storage_cluster_name_in_use(const StorageCluster& cluster) {
  return conflict("storage cluster name already in use: {}", cluster.shown.name);
}

StorageCluster new_storage_cluster(const Uuid& id, NewStorageCluster request, Time now) {
  // Noted before the request's members are moved out below, so the later choice does not read a
  // moved-from object.
  const bool fingerprinted = request.fingerprint.has_value();
  // Members not named here keep their defaults, so a new cluster has status Unknown, no
  // observation time and no presigner. With a fingerprint, created_at and fingerprint_changed_at
  // are the same moment; without one, the latter is empty.
  return {
      .shown = {.id = id,
                .name = std::move(request.name),
                .surface = request.surface,
                .endpoint = std::move(request.endpoint),
                .default_region = std::move(request.default_region),
                .display_name = std::move(request.display_name),
                .created_at = now,
                .s3_endpoint = std::move(request.s3_endpoint),
                .fingerprint = std::move(request.fingerprint),
                .fingerprint_changed_at = fingerprinted ? std::optional<Time>(now) : std::nullopt},
      .admin_token = std::move(request.admin_token)};
}

// Compares presence only: both present or both absent pass, and one without the other is refused.
// An empty string counts as present here, whereas apply_presigner goes by emptiness.
Result<> check_presigner_pair(const std::optional<std::string>& access_key_id,
                              const std::optional<Secret>& secret_access_key) {
  if (access_key_id.has_value() != secret_access_key.has_value()) {
    return conflict("presigner credentials must be set or cleared together");
  }
  return {};
}

}  // namespace corvel::store
