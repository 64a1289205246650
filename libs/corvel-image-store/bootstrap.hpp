// Bringing one object-storage cluster into service as the data center's image store: registered
// with the control plane, healthy, holding the image bucket, readable by anyone over S3, and named
// by the control plane's image object store.
//
// Convergence reads before it writes, and sends a change only for what is missing; the public-read
// grant alone is sent on every run. What exists but disagrees with the document is never
// overwritten: the run stops and says so. A second run over the state that the first left sends
// no change to the control plane.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "corvel-admin-client/client.hpp"
#include "corvel-base/address.hpp"
#include "corvel-base/file.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/secret.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"

namespace corvel::image_store {

/// The bootstrap document. Every text is kept as written, and compared byte for byte.
struct StorageBootstrapSpec {
  std::string name;
  std::string admin_endpoint;
  std::string s3_endpoint;
  Secret admin_token;
  std::string region;
  std::string bucket;
  std::string access_key_id;
  Secret secret_access_key;
  /// Certificates that the S3 client trusts beside the data center's own.
  std::string anchors_pem;
  /// Connections to this host name go to this address.
  std::optional<std::pair<std::string, IpAddr>> resolve_pin;
  CORVEL_DESCRIBED;

  /// Refuses the first required text that is blank.
  Result<> validate() const;
};

/// Reads, parses and validates the document at `path`.
Result<StorageBootstrapSpec> read_storage_bootstrap_spec(const Path& path);

struct StorageBootstrapOutcome {
  bool bucket_created = false;
  Uuid cluster_id;
  std::string cluster_name;
  bool cluster_registered = false;
  bool image_object_store_updated = false;
  CORVEL_DESCRIBED;
};

Result<StorageBootstrapOutcome> converge_storage_bootstrap(const admin::Client& client,
                                                           const StorageBootstrapSpec& spec);

}  // namespace corvel::image_store
