#include "corveld-store/mem/routines/certificate_versions.hpp"

namespace corvel::store::mem {

FdbCaRecord fill_authority_once(std::optional<FdbCaRecord>& authority, FdbCaRecord candidate) {
  if (!authority) authority = std::move(candidate);
  return *authority;
}

CertificateBundle add_bundle_version(BundleVersions& versions, std::string zone,
                                     NewCertificateBundle bundle) {
  const uint64_t version = versions.empty() ? 1 : versions.rbegin()->first + 1;
  CertificateBundle stored{.zone = std::move(zone),
                           .version = version,
                           .names = std::move(bundle.names),
                           .chain_pem = std::move(bundle.chain_pem),
                           .private_key_pem = std::move(bundle.private_key_pem),
                           .not_before = bundle.not_before,
                           .not_after = bundle.not_after,
                           .acme_order_url = std::move(bundle.acme_order_url),
                           .issued_at = bundle.issued_at,
                           .encryption = bundle.encryption};
  versions.emplace(version, stored);
  return stored;
}

std::optional<CertificateBundle> newest_bundle(const BundleVersions* versions) {
  if (!versions || versions->empty()) return std::nullopt;
  return versions->rbegin()->second;
}

}  // namespace corvel::store::mem
