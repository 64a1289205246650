// The control plane's own infrastructure. Its DNS part: the served zones' configurations, the
// records that each source (the setup answers, an infra zone, the certificate manager) replaces
// as one set, and each zone's generation, which rises with every change of either and is the
// serial the server stamps.
//
// Its zones part: the control plane's own zones with their alias index, each kept in step with the
// record set it publishes in every served DNS zone; the pushes of endpoint metadata to a zone and
// how far it has come, both compare-and-set against the record the caller read; and the
// certificates of the served DNS zones: versioned bundles, renewal grants, each zone's seed, the
// one-shot bootstrap tokens, the issuance lease and status, and the ACME accounts. Zone times
// are the caller's: none of these operations reads the clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/base/key_records.hpp"
#include "corveld-store/contract/page.hpp"
#include "corveld-store/infra/certificates.hpp"
#include "corveld-store/infra/endpoint_convergence.hpp"
#include "corveld-store/infra/infra_zone.hpp"
#include "corveld-store/infra/opaque_records.hpp"
#include "corveld-store/net/dns_records.hpp"
#include "corveld-store/net/dns_zones.hpp"

namespace corvel::store {

/// The record a push left (or found, for a push made before) and the unclaimed job it replaced.
struct EndpointPushOutcome {
  InfraZoneEndpointConvergence record;
  std::optional<Uuid> superseded;
};

class InfraStore {
 public:
  virtual ~InfraStore();

  /// Creates or replaces the zone's configuration and raises its generation.
  virtual Result<DnsZone> put_dns_zone(DnsZoneConfig config) = 0;
  virtual Result<DnsZone> get_dns_zone(std::string_view zone) = 0;
  /// By name, in byte order.
  virtual Result<std::vector<DnsZone>> list_dns_zones() = 0;

  /// Replaces the source's set (an empty list removes it) and gives the zone's new generation.
  virtual Result<uint64_t> replace_dns_records(std::string_view zone, DnsRecordSource source,
                                               std::vector<NewDnsRecord> records) = 0;
  /// Every record of the zone at one generation, by source.
  virtual Result<DnsZoneSnapshot> get_dns_zone_snapshot(std::string_view zone) = 0;
  /// Blocks until the zone's generation is beyond `after` or `timeout` has passed, and gives
  /// the generation last read: one not beyond `after` means the time ran out.
  virtual Result<uint64_t> wait_dns_zone_generation(std::string_view zone, uint64_t after,
                                                    Duration timeout) = 0;

  // Infra zones.

  /// Creates the zone, or updates the one stored under the id (its kind, state, provenance and
  /// first owner stay), and brings its DNS record sets in step. Refused for an alias that fails
  /// its check or that another live zone holds, a kind or provenance this version does not know,
  /// a new zone's state other than provisioning or active, another kind, a destroyed zone, or
  /// another owner.
  virtual Result<InfraZone> register_infra_zone(const Uuid& id, RegisterInfraZone request,
                                                Time now) = 0;
  /// Moves the zone's state forward (or back from retiring to active) and brings its DNS record
  /// sets in step; a destroyed zone frees its alias.
  virtual Result<InfraZone> update_infra_zone_state(const Uuid& id, InfraZoneState state,
                                                    Time now) = 0;
  /// In any state; an absent stamp clears the stored one.
  virtual Result<InfraZone> set_infra_zone_image(const Uuid& id, const Uuid& image_uuid,
                                                 std::optional<std::string> image_stamp,
                                                 Time now) = 0;
  virtual Result<InfraZone> set_infra_zone_teardown_job(const Uuid& id, const Uuid& job_id,
                                                        Time now) = 0;
  /// In any state, destroyed included.
  virtual Result<InfraZone> get_infra_zone(const Uuid& id) = 0;
  /// Exact bytes; a destroyed zone is not found.
  virtual Result<InfraZone> get_infra_zone_by_alias(std::string_view alias) = 0;
  /// The zones that are not destroyed, of the kind when one is given, by alias in byte order.
  virtual Result<std::vector<InfraZone>> list_infra_zones(std::optional<InfraZoneKind> kind) = 0;
  /// By id, destroyed zones included; at most 10000 a page.
  virtual Result<Page<InfraZone>> list_infra_zones_page(std::optional<InfraZoneKind> kind,
                                                        const std::optional<Uuid>& after,
                                                        uint64_t limit) = 0;
  /// Replaces the zone's seed; the zone need not exist.
  virtual Result<> put_infra_zone_certs_seed(InfraZoneCertsSeed seed) = 0;
  virtual Result<std::optional<InfraZoneCertsSeed>> get_infra_zone_certs_seed(
      const Uuid& zone_id) = 0;

  // Endpoint pushes.

  /// Queues the push's metadata job for the zone's node and stores the record it leaves, if the
  /// stored record is still `read_from` (none: no record yet). The same push again answers the
  /// stored record; a pending job of the zone is superseded, one an agent holds refuses.
  virtual Result<EndpointPushOutcome> push_infra_zone_endpoint_job(
      const std::optional<InfraZoneEndpointConvergence>& read_from, EndpointPush push) = 0;
  virtual Result<std::optional<InfraZoneEndpointConvergence>> get_infra_zone_endpoint_convergence(
      const Uuid& zone_id) = 0;
  /// Stores `next` if the stored record is still `expected` and `next` tracks the same push,
  /// keeps each retreat marker once set, and does not go back from converged.
  virtual Result<> put_infra_zone_endpoint_convergence_if(
      const InfraZoneEndpointConvergence& expected, InfraZoneEndpointConvergence next) = 0;

  // Certificates.

  /// Stores the apex's next version (1 for its first); not found for an apex that is not a
  /// served DNS zone.
  virtual Result<CertificateBundle> put_certificate_bundle(std::string_view zone,
                                                           NewCertificateBundle bundle) = 0;
  /// Exactly that version; not found otherwise.
  virtual Result<CertificateBundle> get_certificate_bundle(std::string_view zone,
                                                           uint64_t version) = 0;
  /// The highest version, or none; not found for an apex that is not a served DNS zone.
  virtual Result<std::optional<CertificateBundle>> get_latest_certificate_bundle(
      std::string_view zone) = 0;
  /// The first grant stored under the id wins; a repeat answers it.
  virtual Result<CertRenewalGrant> create_cert_renewal_grant(CertRenewalGrant grant) = 0;
  virtual Result<std::optional<CertRenewalGrant>> get_cert_renewal_grant(const Uuid& id) = 0;
  /// Replaces the token stored under its id.
  virtual Result<> create_cert_bootstrap_token(CertBootstrapToken token) = 0;
  /// As stored, expired or spent ones included.
  virtual Result<std::optional<CertBootstrapToken>> get_cert_bootstrap_token(const Uuid& id) = 0;
  /// Spends the token at `now` when the hash of the presented secret matches and it is neither
  /// expired nor spent; every refusal is not found, and changes nothing.
  virtual Result<CertBootstrapToken> redeem_cert_bootstrap_token(const Uuid& id,
                                                                 std::string_view secret_hash,
                                                                 Time now) = 0;
  /// True when `holder` now holds the apex's lease until `now` plus `ttl`; false while another
  /// holder's lease runs.
  virtual Result<bool> acquire_cert_issuance_lease(std::string_view zone, std::string_view holder,
                                                   Time now, Duration ttl) = 0;
  /// Drops the lease only when `holder` holds it.
  virtual Result<> release_cert_issuance_lease(std::string_view zone, std::string_view holder) = 0;
  virtual Result<std::optional<CertIssuanceStatus>> get_cert_issuance_status(
      std::string_view zone) = 0;
  virtual Result<> put_cert_issuance_status(CertIssuanceStatus status) = 0;
  virtual Result<std::optional<AcmeAccountRecord>> get_acme_account(
      std::string_view directory_url) = 0;
  virtual Result<> put_acme_account(AcmeAccountRecord account) = 0;
};

}  // namespace corvel::store
