// What every family that keeps certificates shares: an authority filled once, and a stream of
// bundles by version, each new bundle the next version from 1. Runs under the caller's write lock.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "corveld-store/infra/certificates.hpp"

namespace corvel::store::mem {

/// One stream's bundles, by version.
using BundleVersions = std::map<uint64_t, CertificateBundle>;

/// The stored authority, or `candidate` stored as it when there is none yet.
FdbCaRecord fill_authority_once(std::optional<FdbCaRecord>& authority, FdbCaRecord candidate);

/// Files `bundle` under `zone` as the stream's next version, and gives back what it filed.
CertificateBundle add_bundle_version(BundleVersions& versions, std::string zone,
                                     NewCertificateBundle bundle);

/// The newest bundle of a stream, none for a stream that is absent or empty.
std::optional<CertificateBundle> newest_bundle(const BundleVersions* versions);

}  // namespace corvel::store::mem
