/*
 * Gives the DNS record types their wire descriptions and holds the rules that act on them: the key
 * of a source's record set, whether a record shows on a view, and the records an infra zone
 * publishes. An infra zone's state and control address become a complete list of A records, fit to
 * replace that zone's earlier set as a whole, so an empty list stands for nothing published.
 * Visibility is fixed when a record is made and read again when it is served. Values of newer
 * writers can still be read, but unknown data is not served and an unknown source gets no key.
 */
#include "corveld-store/net/dns_records.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_ENUM(DnsView,
            doc("A serving vantage of the data center's zone, chosen by the edge server's "
                "listening interface."),
            MEMBER(Public, "public"), MEMBER(Internal, "internal"));

CORVEL_ENUM(DnsVisibility,
            doc("The split-horizon tag of a record. The internal view serves every record, so "
                "the tag can only withhold one from the public view."),
            MEMBER(Public, "public"), MEMBER(Internal, "internal"), MEMBER(Both, "both"),
            MEMBER(Unknown, "unknown")
                .catch_all()
                .doc("A value of a newer writer. Never served on the public view; visible on the "
                     "admin network, where it can be debugged without leaking."));

CORVEL_RECORD(DnsRecordData::A, FIELD(address));
CORVEL_RECORD(DnsRecordData::Aaaa, FIELD(address));
CORVEL_RECORD(DnsRecordData::Txt, FIELD(strings));
CORVEL_RECORD(
    DnsRecordData::Ns,
    FIELD(nsdname).doc("The target host's fully qualified name, without a trailing dot."));
CORVEL_RECORD(DnsRecordData::Soa,
              FIELD(mname).doc("The primary nameserver's fully qualified name, without a "
                               "trailing dot."),
              FIELD(rname).doc("The responsible mailbox in DNS name form, "
                               "\"hostmaster.<domain>\", without a trailing dot."),
              FIELD(refresh), FIELD(retry), FIELD(expire), FIELD(minimum));
CORVEL_RECORD(DnsRecordData::Caa, FIELD(flags), FIELD(tag), FIELD(value));

CORVEL_UNION(
    DnsRecordData, doc("The typed data of one record, tagged by its record type in lower case."),
    internal("type"), ALTERNATIVE(A, "a"), ALTERNATIVE(Aaaa, "aaaa"),
    ALTERNATIVE(Txt, "txt")
        .doc("The character strings of one TXT record, in order. Several may "
             "stand under one name, as concurrent ACME tokens do."),
    ALTERNATIVE(Ns, "ns"),
    ALTERNATIVE(Soa, "soa")
        .doc("An SOA record without its serial, which is the zone's generation "
             "when it is served."),
    ALTERNATIVE(Caa, "caa"),
    ALTERNATIVE(Unknown, "unknown")
        .catch_all()
        .doc("A record type this build does not know. It keeps nothing and is never served, so "
             "that one record of a newer writer does not fail a whole zone."));

CORVEL_RECORD(DnsRecordSource::InfraZone, FIELD(id));

CORVEL_UNION(
    DnsRecordSource,
    doc("The writer that owns a record. Records are written and replaced as per-source sets "
        "(`Store::replace_dns_records`) so each producer reconciles its own records without "
        "disturbing the others'."),
    internal("kind"),
    ALTERNATIVE(Answers, "answers").doc("Genesis answers import: NS + glue, CAA, apex."),
    ALTERNATIVE(InfraZone, "infra_zone"),
    ALTERNATIVE(Acme, "acme").doc("Transient `_acme-challenge` TXT tokens (certificate manager)."),
    ALTERNATIVE(Unknown, "unknown")
        .catch_all()
        .doc("An unrecognized wire value from a newer writer. Read-only: writes attributed to "
             "`Unknown` are rejected."));

CORVEL_RECORD(NewDnsRecord, doc("One record as a writer hands it over; the call names its source."),
              FIELD(name).doc("The owner name relative to the zone apex; \"@\" is the apex."),
              FIELD(ttl).doc("The time to live in seconds: 30 for the names of services and "
                             "instances, an hour or more for NS, SOA and CAA records."),
              FIELD(visibility), FIELD(data));

CORVEL_RECORD(DnsRecord, doc("One stored record of a served zone, with the writer that owns it."),
              FIELD(name).doc("The owner name relative to the zone apex; \"@\" is the apex."),
              FIELD(ttl).doc("The time to live in seconds."), FIELD(visibility), FIELD(data),
              FIELD(source));

// The infra zone's id is part of its tag, so that each infra zone replaces only its own set; the
// other known sources have one fixed tag. A caller must take nullopt as having no set at all, not
// as an empty tag.
std::optional<std::string> DnsRecordSource::key_tag() const {
  // Each function spells out its return type, because a literal, a string and nullopt would
  // otherwise give three different ones.
  return match([](const Answers&) -> std::optional<std::string> { return "answers"; },
               [](const InfraZone& zone) -> std::optional<std::string> {
                 return "infra_zone/" + zone.id.to_string();
               },
               [](const Acme&) -> std::optional<std::string> { return "acme"; },
               [](const Unknown&) -> std::optional<std::string> { return std::nullopt; });
}

// The data is tested before the view, so a record of an unknown type is withheld even from the
// internal view: it keeps no data to answer with.
bool served_in(const DnsRecord& record, DnsView view) {
  if (record.data.is<DnsRecordData::Unknown>()) return false;
  // An unknown visibility matches neither public test, so such a record stays internal. A tag that
  // this build cannot read therefore never exposes a name.
  return view == DnsView::Internal || record.visibility == DnsVisibility::Public ||
         record.visibility == DnsVisibility::Both;
}

namespace {

// A name relative to the zone apex, with the visibility of its record. The name only views its
// text, which is a literal in the arrays below and so outlives each use.
struct ServiceName {
  std::string_view name;
  DnsVisibility visibility;
};

// The span points into static arrays and stays valid after the call; with plain local arrays it
// would dangle.
std::span<const ServiceName> service_names(const InfraZoneKind& kind) {
  using enum DnsVisibility;
  // Visibility is set for each name, not for the kind: `auth` and the apex are public, while
  // `corveld` and `adminui` at the same address stay internal.
  static constexpr ServiceName CORVELD[] = {
      {"corveld", Internal}, {"adminui", Internal}, {"auth", Public}, {"@", Public}};
  static constexpr ServiceName DORVAD[] = {{"s3", Internal}};
  static constexpr ServiceName BOOTER[] = {{"booter", Internal}};
  static constexpr ServiceName CLICKHOUSE[] = {{"clickhouse", Internal}};
  static constexpr ServiceName DNSEDGE[] = {{"dnsedge", Internal}};
  static constexpr ServiceName PORTAL[] = {{"portal", Public}};
  static constexpr ServiceName NOTIFYD[] = {{"notifyd", Internal}};
  static constexpr ServiceName DORVAFS_MASTER[] = {{"dorvafs-master", Internal}};
  // A kind without a fixed value is treated as Unknown and so falls to the default.
  switch (kind.fixed().value_or(FixedZoneKind::Unknown)) {
    case FixedZoneKind::Corveld:
      return CORVELD;
    case FixedZoneKind::Dorvad:
      return DORVAD;
    case FixedZoneKind::Booter:
      return BOOTER;
    case FixedZoneKind::Clickhouse:
      return CLICKHOUSE;
    case FixedZoneKind::Dnsedge:
      return DNSEDGE;
    case FixedZoneKind::Portal:
      return PORTAL;
    case FixedZoneKind::Notifyd:
      return NOTIFYD;
    case FixedZoneKind::DorvafsMaster:
      return DORVAFS_MASTER;
    // A fixed kind without a case above ends here and publishes its alias alone. Giving it a
    // service name takes both an array and a case.
    default:
      return {};
  }
}

}  // namespace

// The result is the zone's whole set, not a change to it. Once the zone is no longer active or has
// no control address the list is empty, and replacing the stored set with it withdraws the names.
std::vector<NewDnsRecord> infra_zone_dns_records(const InfraZone& zone) {
  if (zone.state != InfraZoneState::Active || !zone.control_ip) return {};
  // Every record copies the same control address, so the alias and the service names cannot
  // disagree; the test above makes the dereference valid. With this TTL a resolver may go on using
  // an old address for 30 seconds after a change.
  const auto record = [&](std::string name, DnsVisibility visibility) {
    return NewDnsRecord{.name = std::move(name),
                        .ttl = 30,
                        .visibility = visibility,
                        .data = DnsRecordData::A{.address = *zone.control_ip}};
  };
  // The alias is internal whatever the kind. A Corveld zone with the alias "c0" gives five
  // records: c0, corveld, adminui, auth and @, of which the last two are public.
  std::vector<NewDnsRecord> records{record(zone.alias, DnsVisibility::Internal)};
  for (const auto& service : service_names(zone.kind)) {
    records.push_back(record(std::string(service.name), service.visibility));
  }
  return records;
}

}  // namespace corvel::store
