// The control plane's own infrastructure as the in-memory store keeps it. The bodies are split by
// subject: dns_zones.cpp holds the served DNS zones; infra_zones.cpp the control plane's own
// zones, kept in step with their DNS record sets by sync_infra_zone_dns.hpp; endpoint_pushes.cpp
// the endpoint pushes and convergence records; certificates.cpp the certificates and their
// bookkeeping.
#pragma once

#include "corveld-store/contract/infra_store.hpp"
#include "corveld-store/mem/frame.hpp"

namespace corvel::store::mem {

// Holds no records of its own: each method runs one closure on the shared `Inner` state through
// the frame, as a look, a change or a wait. Answers are copies, so a caller may keep them after
// the lock is released, but they do not follow later changes.
class MemInfra final : public InfraStore {
 public:
  explicit MemInfra(Frame& frame) : frame_(frame) {}

  Result<DnsZone> put_dns_zone(DnsZoneConfig config) override;
  Result<DnsZone> get_dns_zone(std::string_view zone) override;
  Result<std::vector<DnsZone>> list_dns_zones() override;
  // Replaces the whole set of one source, not single records, and gives back the zone's new
  // generation.
  Result<uint64_t> replace_dns_records(std::string_view zone, DnsRecordSource source,
                                       std::vector<NewDnsRecord> records) override;
  Result<DnsZoneSnapshot> get_dns_zone_snapshot(std::string_view zone) override;
  // The zone must be configured; an unknown one is an error, not something to wait for.
  Result<uint64_t> wait_dns_zone_generation(std::string_view zone, uint64_t after,
                                            Duration timeout) override;

  // Infra zones, endpoint pushes and certificates.
  Result<InfraZone> register_infra_zone(const Uuid& id, RegisterInfraZone request,
                                        Time now) override;
  // Also brings the zone's DNS record sets in step, so it wakes the waiters on DNS zones, which
  // the image and teardown setters do not.
  Result<InfraZone> update_infra_zone_state(const Uuid& id, InfraZoneState state,
                                            Time now) override;
  Result<InfraZone> set_infra_zone_image(const Uuid& id, const Uuid& image_uuid,
                                         std::optional<std::string> image_stamp, Time now) override;
  Result<InfraZone> set_infra_zone_teardown_job(const Uuid& id, const Uuid& job_id,
                                                Time now) override;
  // Finds a zone by id even after it was destroyed; the read by alias does not.
  Result<InfraZone> get_infra_zone(const Uuid& id) override;
  Result<InfraZone> get_infra_zone_by_alias(std::string_view alias) override;
  // Gives live zones only, sorted by alias. The paged listing goes by id and leaves destroyed
  // zones in, so the two can differ in content as well as in order.
  Result<std::vector<InfraZone>> list_infra_zones(std::optional<InfraZoneKind> kind) override;
  Result<Page<InfraZone>> list_infra_zones_page(std::optional<InfraZoneKind> kind,
                                                const std::optional<Uuid>& after,
                                                uint64_t limit) override;
  Result<> put_infra_zone_certs_seed(InfraZoneCertsSeed seed) override;
  Result<std::optional<InfraZoneCertsSeed>> get_infra_zone_certs_seed(const Uuid& zone_id) override;

  // `read_from` is the record the caller based its push on, empty if it found none. In the
  // outcome, `superseded` names the pending job that this push ended, if there was one.
  Result<EndpointPushOutcome> push_infra_zone_endpoint_job(
      const std::optional<InfraZoneEndpointConvergence>& read_from, EndpointPush push) override;
  Result<std::optional<InfraZoneEndpointConvergence>> get_infra_zone_endpoint_convergence(
      const Uuid& zone_id) override;
  // A rewrite that changes nothing succeeds without a write.
  Result<> put_infra_zone_endpoint_convergence_if(const InfraZoneEndpointConvergence& expected,
                                                  InfraZoneEndpointConvergence next) override;

  Result<CertificateBundle> put_certificate_bundle(std::string_view zone,
                                                   NewCertificateBundle bundle) override;
  // A missing version is an error here, while the read of the latest bundle can answer with an
  // empty optional.
  Result<CertificateBundle> get_certificate_bundle(std::string_view zone,
                                                   uint64_t version) override;
  Result<std::optional<CertificateBundle>> get_latest_certificate_bundle(
      std::string_view zone) override;
  // Safe to repeat with the same id: the answer is the stored grant, whichever call created it.
  Result<CertRenewalGrant> create_cert_renewal_grant(CertRenewalGrant grant) override;
  Result<std::optional<CertRenewalGrant>> get_cert_renewal_grant(const Uuid& id) override;
  Result<> create_cert_bootstrap_token(CertBootstrapToken token) override;
  Result<std::optional<CertBootstrapToken>> get_cert_bootstrap_token(const Uuid& id) override;
  Result<CertBootstrapToken> redeem_cert_bootstrap_token(const Uuid& id,
                                                         std::string_view secret_hash,
                                                         Time now) override;
  // False is a normal answer, not an error: another lease is in the way and the caller may try
  // later.
  Result<bool> acquire_cert_issuance_lease(std::string_view zone, std::string_view holder, Time now,
                                           Duration ttl) override;
  // Succeeds whether or not the holder still has the lease.
  Result<> release_cert_issuance_lease(std::string_view zone, std::string_view holder) override;
  Result<std::optional<CertIssuanceStatus>> get_cert_issuance_status(
      std::string_view zone) override;
  Result<> put_cert_issuance_status(CertIssuanceStatus status) override;
  Result<std::optional<AcmeAccountRecord>> get_acme_account(
      std::string_view directory_url) override;
  Result<> put_acme_account(AcmeAccountRecord account) override;

 private:
  // Borrowed, not owned; it gives access to the state, the lock and the wake signals.
  Frame& frame_;
};

}  // namespace corvel::store::mem
