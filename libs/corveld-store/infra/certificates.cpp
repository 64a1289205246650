/*
 * Gives the control plane's TLS records their stored form and holds the small time-based decisions
 * made on them. Each table below lists the fields of a struct from the header, so that the record
 * layer can write it, read it and describe it. The lease and token methods read no clock: the
 * caller passes `now`, and should use one instant for a whole decision. They work on the object in
 * memory, so a redeemed token or a new lease lasts only once the caller has stored it.
 */
#include "corveld-store/infra/certificates.hpp"

#include "corvel-record/table.hpp"
#include "corveld-store/base/redact.hpp"

namespace corvel::store {

// `none` stays the stored scheme: stored bundles and their consumers rely on it, and the key's
// trust boundary is the FoundationDB cluster, the admin network and the nodes' disks.
CORVEL_ENUM(
    CertBundleEncryption,
    doc("At-rest protection applied to a stored bundle's private key. Plaintext (`none`) is the "
        "v1 decision (§10); the field exists from day one so a later kek-v1 envelope scheme is a "
        "new writer value, not a schema migration."),
    MEMBER(None, "none")
        .doc("Private key stored as plaintext PEM (§10 v1 posture: the trust boundary is the FDB "
             "cluster / admin network / CN disks)."),
    MEMBER(KekV1, "kek-v1")
        .doc("Reserved for the future envelope-encryption scheme (unified secrets-at-rest "
             "design). Consumers must refuse to use a bundle whose scheme they cannot unseal."),
    MEMBER(Unknown, "unknown")
        .catch_all()
        .doc("An unrecognized scheme from a newer writer. Never usable."));

// The quoted strings are the stored spellings, apart from the C++ names. A member can be renamed
// freely, but changing its string would send tokens already stored under the old one to the
// `Unknown` catch-all.
CORVEL_ENUM(
    CertPurpose,
    doc("What kind of certificate a bootstrap token redeems for (`fdb-transport-tls.md` §7). The "
        "distribution path (mint -> redeem -> renewal) is identical across purposes; only the "
        "*issuer* differs, so the redeem handler branches on this."),
    MEMBER(DnsWildcard, "dns-wildcard")
        .doc("The DC public ACME wildcard (`*.<zone>` + apex) -- HTTPS for every infra zone. The "
             "historical default, so absent => this."),
    MEMBER(FdbMember, "fdb-member"),
    MEMBER(DorvafsMaster, "dorvafs-master")
        .doc("An internal-CA DorvaFS master certificate, naming the zone with a "
             "`urn:dorva:master:<zone uuid>` URI SAN."),
    MEMBER(DorvafsStorageDaemon, "dorvafs-storage-daemon")
        .doc("An internal-CA DorvaFS storage daemon certificate, naming the zone with a "
             "`urn:dorva:storage-daemon:<zone uuid>` URI SAN."),
    MEMBER(DorvafsChunkd, "dorvafs-chunkd")
        .doc("An internal-CA DorvaFS chunk daemon certificate, naming the zone with a "
             "`urn:dorva:chunkd:<zone uuid>` URI SAN."),
    MEMBER(DorvafsGateway, "dorvafs-gateway")
        .doc("An internal-CA DorvaFS gateway certificate, naming the zone with a "
             "`urn:dorva:gateway:<zone uuid>` URI SAN."),
    MEMBER(Unknown, "unknown")
        .catch_all()
        .doc("An unrecognized purpose from a newer writer. Never issued against."));

// Shared by the two bundle tables, so that the field is described in the same words before and
// after storing.
constexpr std::string_view CHAIN = "Full certificate chain, leaf first, PEM.";

// Has the fields of `CertificateBundle` except `zone` and `version`. The caller therefore cannot
// pick a version and break the per-zone sequence.
CORVEL_RECORD(
    NewCertificateBundle,
    doc("A certificate bundle as handed to `Store::put_certificate_bundle`; the store assigns the "
        "version."),
    FIELD(names).doc("Names the certificate covers, as ordered in the CSR (v1: the DC wildcard "
                     "`*.<zone>` plus the apex `<zone>`, §9)."),
    FIELD(chain_pem).doc(CHAIN),
    FIELD(private_key_pem)
        .doc("PKCS#8 private key PEM (ECDSA P-256, §9), protected per `encryption`."),
    FIELD(not_before), FIELD(not_after),
    FIELD(acme_order_url)
        .doc("The ACME order URL this bundle was finalized from, for audit and renewal-info "
             "lookups."),
    FIELD(issued_at), FIELD(encryption));

// A version means something only together with its zone: version 3 of one zone is unrelated to
// version 3 of another. `private_key_pem` must be read together with `encryption`, which says
// whether the text is usable as it stands.
CORVEL_RECORD(
    CertificateBundle,
    doc("One stored, versioned certificate bundle (§9/§10). Versions are monotonic per zone "
        "starting at 1; every renewal is a new version (and a new key), and distribution "
        "converges on the latest by version compare."),
    FIELD(zone).doc("The DC DNS zone apex this bundle serves."),
    FIELD(version).doc("Monotonic per-zone bundle version, 1-based."), FIELD(names),
    FIELD(chain_pem).doc(CHAIN),
    FIELD(private_key_pem).doc("PKCS#8 private key PEM, protected per `encryption`."),
    FIELD(not_before), FIELD(not_after), FIELD(acme_order_url), FIELD(issued_at),
    FIELD(encryption));

// Filled by `CertificateBundle::to_ref`. A field added here goes wherever references go, so it
// must not carry key material.
CORVEL_RECORD(CertificateBundleRef,
              doc("A reference to a stored bundle: everything a consumer needs to decide "
                  "freshness and fetch the material through the distribution path, and nothing "
                  "secret."),
              FIELD(zone), FIELD(version), FIELD(names), FIELD(not_after));

// The record does not name its zone, so the caller has to know which zone it was read for. There
// is no released flag either: whether the lease still counts follows from `holder` and
// `expires_at` alone, as `bars` tests them.
CORVEL_RECORD(CertIssuanceLease,
              doc("production duplicate-certificate limits make concurrent issuance expensive, "
                  "not just wasteful)."),
              FIELD(holder),
              FIELD(expires_at)
                  .doc("The lease self-expires at this instant; a crashed holder never wedges "
                       "issuance."));

// `last_error` and `consecutive_failures` describe the same run of attempts and have to be updated
// together. After a success and then two failures the count is 2 and the error is the second
// failure's; the next success returns them to `None` and 0.
CORVEL_RECORD(
    CertIssuanceStatus,
    doc("Reconciler-reported issuance condition for one zone. This is the §9 failure-posture "
        "surface: at runtime a failing renewal is a loud, queryable condition (not an abort); at "
        "genesis the bring-up gate polls it to decide abort-with-evidence."),
    FIELD(zone).doc("The DC DNS zone apex."), FIELD(last_attempt), FIELD(last_success),
    FIELD(last_error).doc("The most recent attempt's error; `None` after a success."),
    FIELD(consecutive_failures).doc("Attempts since the last success (0 after a success)."));

// Only the hash of the secret is kept, so whoever redeems must hash the presented secret the same
// way, as SHA-256 hex, before calling `redeem`. `consumed_at` serves both as the spent flag and as
// the time of spending, so the two cannot disagree.
CORVEL_RECORD(
    CertBootstrapToken,
    doc("One-shot, short-TTL credential a freshly provisioned infra zone redeems for its TLS "
        "bundle (§10 distribution: pull, never bake — zone metadata carries this token, never key "
        "material). Follows the [`ClusterBootstrapToken`] shape: hash-on-mint, transactional "
        "single-use consume, rejected past expiry even before any sweep."),
    FIELD(id).doc("Stable id; embedded in the wire token for O(1) lookup, and used for audit "
                  "correlation."),
    FIELD(zone).doc("The DC DNS zone apex whose bundle this token unlocks."),
    FIELD(purpose).defaulted().doc(
        "What the token redeems for. Absent in tokens minted before the FDB internal CA "
        "existed, so it defaults to [`CertPurpose::DnsWildcard`]."),
    FIELD(zone_uuid).doc(
        "The infra zone this token is for. For [`CertPurpose::FdbMember`] and the DorvaFS "
        "purposes it is also the stream key the cert is stored and renewed under "
        "(`fdb-transport-tls.md` §7.4 step 4); the DC wildcard keys by DNS zone instead. "
        "`None` for a token minted through the operator API, whose zone is named by "
        "`description`."),
    FIELD(description)
        .doc("Free-text label (conventionally the target infra-zone alias) echoed in audit rows "
             "so token → zone is traceable."),
    FIELD(secret_hash)
        .doc("SHA-256 hex of the secret segment. The secret is embedded in the wire token "
             "returned once at mint and never persisted."),
    FIELD(created_at),
    FIELD(expires_at)
        .doc("Redemption past this instant is rejected. Short by design (default one hour): the "
             "token only needs to survive from zone-spec construction to the zone's first "
             "boot."),
    FIELD(consumed_at)
        .doc("`None` while unredeemed; set transactionally on redeem so a concurrent replay "
             "races to exactly one winner."));

// The certificate and the key are one pair and must be replaced together: certificates signed with
// a key that does not match `cert_pem` would fail verification against it.
CORVEL_RECORD(FdbCaRecord, FIELD(cert_pem).doc("Self-signed CA certificate, PEM."),
              FIELD(key_pem).doc("CA private key, PEM PKCS#8. Secret; redacted in `Debug`."),
              FIELD(created_at).doc("When the CA was first minted."));

// Names the copied fields one by one, so a field added to the bundle stays out of the reference
// until it is added here on purpose.
CertificateBundleRef CertificateBundle::to_ref() const {
  return {.zone = zone, .version = version, .names = names, .not_after = not_after};
}

// A holder is not barred by its own lease and can therefore take it again before it ends. The end
// is exclusive: a lease of "a" that expires at 100 bars "b" at 99 but no longer at 100.
bool CertIssuanceLease::bars(std::string_view other, Time now) const {
  return holder != other && expires_at > now;
}

Time CertIssuanceLease::expiry(Time now, Duration ttl) {
  // A zero or negative `ttl` gives a lease that has already ended, since `bars` needs `expires_at`
  // to be later than `now`.
  if (ttl <= Duration::zero()) return now;
  const Time latest = latest_deadline();
  // Compares the room left with `ttl`, because computing `now + ttl` first could overflow. With a
  // latest deadline of 1000 and `now` at 990, a `ttl` of 60 exceeds the room of 10 and gives 1000,
  // while a `ttl` of 5 goes on to give 995.
  if (now >= latest || latest - now <= ttl) return latest;
  return now + ttl;
}

// Marks only this object. Two copies of one unspent token could each be redeemed, so the read,
// this call and the write must share one transaction for a single redemption to win.
bool CertBootstrapToken::redeem(std::string_view presented_hash, Time now) {
  // Every check runs, so that the time taken does not tell a wrong secret from a spent token.
  const bool matches = constant_time_eq(secret_hash, presented_hash);
  // Expiry is exclusive, as for the lease: a token with `expires_at` 100 can be redeemed at 99 and
  // is refused at 100.
  if (!matches || expires_at <= now || consumed_at) return false;
  // Reached only when the checks have passed, so a wrong secret does not use up the token for its
  // rightful owner.
  consumed_at = now;
  return true;
}

}  // namespace corvel::store
