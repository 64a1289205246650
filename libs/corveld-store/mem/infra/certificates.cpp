// The certificates of the served DNS zones and their bookkeeping: each apex's bundles by version,
// the renewal grants (the first under an id wins), the one-shot bootstrap tokens and their
// redemption, the issuance lease and status of each apex, and the ACME account of each directory.
// Apexes, holders and directory URLs compare as exact bytes.
#include <string>

#include "corveld-store/base/store_error.hpp"
#include "corveld-store/mem/infra/infra_family.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/routines/certificate_versions.hpp"
#include "corveld-store/mem/state/base.hpp"
#include "corveld-store/mem/state/infra.hpp"
#include "corveld-store/mem/state/net.hpp"

namespace corvel::store::mem {

Result<CertificateBundle> MemInfra::put_certificate_bundle(std::string_view zone,
                                                           NewCertificateBundle bundle) {
  return frame_.change(
      writes("put_certificate_bundle"), [&](Inner& inner) -> Result<CertificateBundle> {
        // Only a configured zone may hold bundles. Without this check the `operator[]` below would
        // open an entry for an unknown name.
        TRY(stored(inner.net->dns_zones, zone));
        return add_bundle_version(inner.infra->certificate_bundle[std::string(zone)],
                                  std::string(zone), std::move(bundle));
      });
}

Result<CertificateBundle> MemInfra::get_certificate_bundle(std::string_view zone,
                                                           uint64_t version) {
  return frame_.look(reads("get_certificate_bundle"),
                     [&](const Inner& inner) -> Result<CertificateBundle> {
                       // Two lookups in turn, the zone's versions and then the one version; a miss
                       // in either ends the call with an error. The zone's configuration is not
                       // consulted here, unlike in the put and in the read of the latest bundle.
                       const auto* versions = TRY(stored(inner.infra->certificate_bundle, zone));
                       return *TRY(stored(*versions, version));
                     });
}

Result<std::optional<CertificateBundle>> MemInfra::get_latest_certificate_bundle(
    std::string_view zone) {
  return frame_.look(
      reads("get_latest_certificate_bundle"),
      [&](const Inner& inner) -> Result<std::optional<CertificateBundle>> {
        // Keeps two cases apart: a zone that is not configured is an error, while a configured
        // zone without bundles passes and leaves the answer to `newest_bundle`.
        TRY(stored(inner.net->dns_zones, zone));
        return newest_bundle(detail::find_record(inner.infra->certificate_bundle, zone));
      });
}

Result<CertRenewalGrant> MemInfra::create_cert_renewal_grant(CertRenewalGrant grant) {
  return frame_.change(
      writes("create_cert_renewal_grant"), [&](Inner& inner) -> Result<CertRenewalGrant> {
        // The id is copied out first because the grant is moved in the same call that needs the
        // key.
        const Uuid id = grant.id;
        // `try_emplace` leaves a record already under this id untouched. A caller must therefore
        // go by the returned grant, which may differ from the one it passed in.
        return inner.infra->cert_renewal_grant.try_emplace(id, std::move(grant)).first->second;
      });
}

Result<std::optional<CertRenewalGrant>> MemInfra::get_cert_renewal_grant(const Uuid& id) {
  return frame_.look(reads("get_cert_renewal_grant"),
                     [&](const Inner& inner) -> Result<std::optional<CertRenewalGrant>> {
                       return copy_if_stored(inner.infra->cert_renewal_grant, id);
                     });
}

Result<> MemInfra::create_cert_bootstrap_token(CertBootstrapToken token) {
  return frame_.change(writes("create_cert_bootstrap_token"), [&](Inner& inner) -> Result<> {
    const Uuid id = token.id;
    // A second token under the same id replaces the first whole, where a renewal grant would keep
    // the first.
    inner.infra->cert_bootstrap_token.insert_or_assign(id, std::move(token));
    return {};
  });
}

Result<std::optional<CertBootstrapToken>> MemInfra::get_cert_bootstrap_token(const Uuid& id) {
  return frame_.look(reads("get_cert_bootstrap_token"),
                     [&](const Inner& inner) -> Result<std::optional<CertBootstrapToken>> {
                       return copy_if_stored(inner.infra->cert_bootstrap_token, id);
                     });
}

// The check of the secret and the change to the token happen on the stored record within one
// change, so two callers redeeming the same token are handled one after the other. The copy
// returned shows the token as it stands after redemption.
Result<CertBootstrapToken> MemInfra::redeem_cert_bootstrap_token(const Uuid& id,
                                                                 std::string_view secret_hash,
                                                                 Time now) {
  return frame_.change(
      writes("redeem_cert_bootstrap_token"), [&](Inner& inner) -> Result<CertBootstrapToken> {
        CertBootstrapToken* token = TRY(stored(inner.infra->cert_bootstrap_token, id));
        // A refused redemption gets the same answer as an unknown id, so the caller cannot tell
        // the two apart.
        if (!token->redeem(secret_hash, now)) return not_found();
        return *token;
      });
}

// True means the lease is now filed under this holder with a fresh expiry; false means an existing
// lease stood in the way and nothing was changed. Looking and writing share one change, so two
// holders cannot both find the zone free.
Result<bool> MemInfra::acquire_cert_issuance_lease(std::string_view zone, std::string_view holder,
                                                   Time now, Duration ttl) {
  // The expiry depends on the arguments alone, so it is worked out before the change begins.
  const Time expires_at = CertIssuanceLease::expiry(now, ttl);
  return frame_.change(writes("acquire_cert_issuance_lease"), [&](Inner& inner) -> Result<bool> {
    auto& leases = inner.infra->cert_issuance_leases;
    // A zone with no lease gives a null pointer and goes straight on to the write. Otherwise
    // `bars` decides from the holder and the time, and a lease that does not bar the caller is
    // overwritten.
    if (const auto* lease = detail::find_record(leases, zone); lease && lease->bars(holder, now)) {
      return false;
    }
    leases.insert_or_assign(std::string(zone), CertIssuanceLease{.holder = std::string(holder),
                                                                 .expires_at = expires_at});
    return true;
  });
}

Result<> MemInfra::release_cert_issuance_lease(std::string_view zone, std::string_view holder) {
  return frame_.change(writes("release_cert_issuance_lease"), [&](Inner& inner) -> Result<> {
    auto& leases = inner.infra->cert_issuance_leases;
    // Only the named holder's own lease is erased. If "a" held the zone and "b" has since taken it
    // over, a late release by "a" must leave the lease of "b" in place. A missing or foreign lease
    // still counts as success, so a release can be repeated.
    if (const auto found = leases.find(zone);
        found != leases.end() && found->second.holder == holder) {
      leases.erase(found);
    }
    return {};
  });
}

Result<std::optional<CertIssuanceStatus>> MemInfra::get_cert_issuance_status(
    std::string_view zone) {
  return frame_.look(reads("get_cert_issuance_status"),
                     [&](const Inner& inner) -> Result<std::optional<CertIssuanceStatus>> {
                       return copy_if_stored(inner.infra->cert_issuance, zone);
                     });
}

Result<> MemInfra::put_cert_issuance_status(CertIssuanceStatus status) {
  return frame_.change(writes("put_cert_issuance_status"), [&](Inner& inner) -> Result<> {
    // The key gets its own copy, so it does not depend on the status that is moved in the same
    // call.
    std::string zone = status.zone;
    // One status is kept for each zone, and the newest put replaces it whole. The zone is not
    // looked up among the configured ones.
    inner.infra->cert_issuance.insert_or_assign(std::move(zone), std::move(status));
    return {};
  });
}

Result<std::optional<AcmeAccountRecord>> MemInfra::get_acme_account(
    std::string_view directory_url) {
  return frame_.look(reads("get_acme_account"),
                     [&](const Inner& inner) -> Result<std::optional<AcmeAccountRecord>> {
                       // The accounts live in the `base` part of the state, not in `infra` with
                       // the other certificate records. A directory without an account gives an
                       // empty optional, not an error.
                       return copy_if_stored(inner.base->acme_account, directory_url);
                     });
}

Result<> MemInfra::put_acme_account(AcmeAccountRecord account) {
  return frame_.change(writes("put_acme_account"), [&](Inner& inner) -> Result<> {
    std::string url = account.directory_url;
    inner.base->acme_account.insert_or_assign(std::move(url), std::move(account));
    return {};
  });
}

}  // namespace corvel::store::mem
