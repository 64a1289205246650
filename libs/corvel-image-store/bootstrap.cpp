/*
 * Brings the control plane and the S3 side to the state that a bootstrap document describes. The
 * document is read, parsed and checked for blank fields; converging then finds or registers the
 * cluster, probes it, and sets up the bucket, its public access and the image object store, in
 * that order. The first failure ends the run and undoes nothing, so a later run finds the finished
 * steps in place and goes on from there. Most steps use the admin client, but the public-read
 * grant goes to the S3 endpoint with the document's own access key.
 */
#include "corvel-image-store/bootstrap.hpp"

#include "corvel-admin-client/images.hpp"
#include "corvel-admin-client/storage-clusters.hpp"
#include "corvel-base/text.hpp"
#include "corvel-client-core/hooks.hpp"
#include "corvel-http/url.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"
#include "corvel-tls/client.hpp"
#include "lumvex-blob-dorva/store.hpp"

namespace corvel::image_store {

CORVEL_RECORD(StorageBootstrapSpec, deny_unknown, FIELD(name), FIELD(admin_endpoint),
              FIELD(s3_endpoint), FIELD(admin_token).secret(), FIELD(region), FIELD(bucket),
              FIELD(access_key_id), FIELD(secret_access_key).secret(),
              FIELD(anchors_pem).defaulted(), FIELD(resolve_pin));

CORVEL_RECORD(StorageBootstrapOutcome, FIELD(bucket_created), FIELD(cluster_id),
              FIELD(cluster_name), FIELD(cluster_registered), FIELD(image_object_store_updated));

namespace {

using admin::StorageClusterView;

// Looks the cluster up by name and registers it when no entry has that name. `registered` tells
// the two cases apart and means something only when the call succeeds.
Result<StorageClusterView> registered_cluster(const admin::Client& client,
                                              const StorageBootstrapSpec& spec, bool& registered) {
  auto clusters =
      TRY(client.storage_cluster_list().all_items({.context = "list storage clusters"}));
  for (auto& cluster : clusters) {
    if (cluster.name != spec.name) continue;
    // The admin token and the region take no part in this comparison, so a document that changes
    // only those still agrees and the registration stays as it is.
    const bool agrees = cluster.surface == admin::StorageClusterSurface::S3 &&
                        cluster.endpoint == spec.admin_endpoint &&
                        cluster.s3_endpoint == spec.s3_endpoint;
    if (!agrees) {
      return fail(
          "storage cluster {} conflicts with the bootstrap spec; inspect the existing "
          "registration before retrying",
          spec.name);
    }
    registered = false;
    return std::move(cluster);
  }

  admin::NewStorageCluster body{
      .admin_token = spec.admin_token.expose(),
      .default_region = spec.region,
      .endpoint = spec.admin_endpoint,
      .name = spec.name,
      .s3_endpoint = spec.s3_endpoint,
      .surface = admin::StorageClusterSurface::S3,
  };
  registered = true;
  return client.storage_cluster_create().body(body).send().context(
      "register dorvad storage cluster");
}

// Gives true only when this call created the bucket, and false when one with exactly this name was
// already listed.
Result<bool> ensure_bucket(const admin::Client& client, Uuid cluster, const std::string& bucket) {
  auto buckets =
      TRY(client.storage_cluster_bucket_list().id(cluster).send().context("list dorvad buckets"));
  for (const auto& existing : buckets)
    if (existing.name == bucket) return false;
  TRY(client.storage_cluster_bucket_create()
          .id(cluster)
          .body({.name = bucket})
          .send()
          .context("create corvel-images bucket"));
  return true;
}

Result<http::Client> s3_http_client(const StorageBootstrapSpec& spec) {
  // The document's anchors must be added before client_config() takes the store, because the store
  // is moved away there.
  auto roots = tls::build_root_cert_store_blocking();
  tls::add_anchors_pem(roots, spec.anchors_pem);
  auto options = tls::bounded_client_options(corvel::client::fetch_limits(),
                                             tls::client_config(std::move(roots)));
  // The pin changes where connections for that host go, while requests still use the URL built
  // from s3_endpoint.
  if (spec.resolve_pin) options.pins.push_back({spec.resolve_pin->first, spec.resolve_pin->second});
  return http::Client(std::move(options));
}

Result<> grant_public_read(const StorageBootstrapSpec& spec) {
  auto endpoint =
      TRY(http::Url::parse(spec.s3_endpoint).context("parse s3_endpoint {}", spec.s3_endpoint));
  auto http = TRY(s3_http_client(spec).context("build DC-trusted S3 http client"));
  auto store =
      blob::BlobStore::new_with_client(endpoint, spec.region, spec.bucket, spec.access_key_id,
                                       spec.secret_access_key.expose(), std::move(http));
  if (!store) return fail("build S3 client: {}", store.error().message());
  return store->ensure_public_read().context("grant the bucket anonymous read");
}

// Gives true when it wrote the configuration and false when the existing one already agrees. A
// configuration that differs is an error, so an image store in use is not silently switched to
// another bucket.
Result<bool> ensure_image_object_store(const admin::Client& client,
                                       const StorageBootstrapSpec& spec) {
  auto store = TRY(client.image_object_store_view().send().context("get image object store"));
  if (store.configured) {
    // The secret key is not compared: with the same access_key_id, a new secret alone counts as
    // agreement and nothing is sent.
    const bool agrees = store.endpoint == spec.s3_endpoint && store.region == spec.region &&
                        store.bucket == spec.bucket && store.access_key_id == spec.access_key_id;
    if (agrees) return false;
    return fail(
        "the existing image object store differs from the bootstrap spec; rotate it explicitly "
        "instead of overwriting it");
  }
  admin::ImageObjectStoreConfig config{
      .access_key_id = spec.access_key_id,
      .bucket = spec.bucket,
      .endpoint = spec.s3_endpoint,
      .region = spec.region,
      .secret_access_key = spec.secret_access_key.expose(),
  };
  TRY(client.image_object_store_update().body(config).send().context(
      "configure image object store"));
  return true;
}

}  // namespace

// Trimming serves only the test, so a field of spaces is refused but accepted values keep their
// spaces. The message names the field and not its value, which keeps secrets out of it.
// anchors_pem and resolve_pin may be left out and are not listed.
Result<> StorageBootstrapSpec::validate() const {
  const std::pair<std::string_view, const std::string*> required[] = {
      {"name", &name},
      {"admin_endpoint", &admin_endpoint},
      {"s3_endpoint", &s3_endpoint},
      {"admin_token", &admin_token.expose()},
      {"region", &region},
      {"bucket", &bucket},
      {"access_key_id", &access_key_id},
      {"secret_access_key", &secret_access_key.expose()},
  };
  for (const auto& [field, value] : required)
    if (trim(*value).empty())
      return fail("storage bootstrap spec field {} must not be empty", field);
  return {};
}

Result<StorageBootstrapSpec> read_storage_bootstrap_spec(const Path& path) {
  auto text = TRY(read_file(path).context("read storage bootstrap spec {}", path.string()));
  auto spec = TRY(record::from_json<StorageBootstrapSpec>(text).context(
      "parse storage bootstrap spec {}", path.string()));
  TRY(spec.validate());
  return spec;
}

Result<StorageBootstrapOutcome> converge_storage_bootstrap(const admin::Client& client,
                                                           const StorageBootstrapSpec& spec) {
  StorageBootstrapOutcome outcome;
  // Comes first because the probe and the bucket calls need the cluster's id.
  auto cluster = TRY(registered_cluster(client, spec, outcome.cluster_registered));

  auto probed = TRY(client.storage_cluster_health_probe()
                        .id(cluster.id)
                        .send()
                        .context("probe dorvad storage cluster health"));
  // A cluster registered just above stays registered when this stops the run; the next run finds
  // it, reports cluster_registered as false and probes again.
  if (probed.status != admin::StorageClusterStatus::Healthy) {
    return fail("storage cluster {} is {}; refusing to configure its image store", probed.name,
                probed.status);
  }

  outcome.bucket_created = TRY(ensure_bucket(client, cluster.id, spec.bucket));
  // The grant applies to a bucket, so it follows ensure_bucket(). The image object store comes
  // last, so that the control plane is pointed at the bucket only once it exists and the grant has
  // succeeded.
  TRY(grant_public_read(spec));
  outcome.image_object_store_updated = TRY(ensure_image_object_store(client, spec));
  outcome.cluster_id = cluster.id;
  outcome.cluster_name = cluster.name;
  return outcome;
}

}  // namespace corvel::image_store
