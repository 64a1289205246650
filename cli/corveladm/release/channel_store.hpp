// A release channel kept in the data center's own object store, in a channel's layout under one
// key prefix P:
//
//   P/artifacts/<file>                     images, agent tarballs, the program's tarball
//   P/install.sh, P/install.sh.minisig     the installer and its signature
//   P/channels/<name>.json(.minisig)       the manifest and its signature
//
// The bucket is read without credentials, so every object is fetched at its plain URL. A signature
// is always written before what it signs, and the manifest last: a reader never meets a manifest
// that names what is not there yet, nor a file whose signature is an older one.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "corvel-base/address.hpp"
#include "corvel-base/file.hpp"
#include "corvel-base/secret.hpp"
#include "corvel-http/url.hpp"
#include "corveladm/names.hpp"
#include "lumvex-blob-dorva/store.hpp"

namespace corveladm::release {

/// Where a channel is written: filled by `channel import` from its flags, and by setup from the
/// registered object-storage cluster.
struct ChannelStoreTarget {
  std::string s3_endpoint;
  std::string bucket;
  /// Slashes at either end do not count.
  std::string prefix;
  std::string region;
  std::string access_key;
  Secret secret_key;
  /// Trusted for the endpoint's TLS beside the data center's roots.
  std::string extra_anchors_pem;
  /// Connections for this host name go to this address, on the URL's port.
  std::optional<std::pair<std::string, IpAddr>> resolve_override;

  /// The store, and the prefix without slashes at either end. Sends nothing.
  Result<std::pair<blob::BlobStore, std::string>> open() const;
};

/// Where an artifact went, and what its manifest entry records of it.
struct StoredArtifact {
  http::Url url;
  std::string sha256;
  uint64_t size = 0;
};

/// Uploads a local file as P/artifacts/<its name>, and prints a line. The digest is that of the
/// bytes that were sent; a file that changed since it was first read is refused, so that nothing
/// is ever signed under a digest that is not its own.
Result<StoredArtifact> upload_artifact(const blob::BlobStore& store, std::string_view prefix,
                                       const Path& path);

/// Writes one object, P/<name>.
Result<> put_channel_object(std::string body, const blob::BlobStore& store, std::string_view prefix,
                            std::string_view name);

/// The four files of one publication, each signature before its file, the manifest last.
struct ChannelFiles {
  std::string install_script;
  std::string install_signature;
  std::string manifest;
  std::string manifest_signature;
};

/// Writes them in that order, and stops at the first write that fails.
Result<> publish_channel_files(ChannelFiles files, const blob::BlobStore& store,
                               std::string_view prefix, std::string_view channel);

}  // namespace corveladm::release
