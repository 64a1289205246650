// DNS records: newer writers' values fail closed, the views, the set keys, and the records that
// an infra zone publishes.
#include "corveld-store/net/dns_records.hpp"

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"
#include "corveld-store/net/dns_zones.hpp"

namespace corvel::store {
namespace {

// Reads DNS records as a newer writer might send them, checks which view serves them, and derives
// the records of an infra zone. Unrecognized values read as catch-alls instead of failing the
// whole document, and the serving check then narrows who sees them. A source's key names the set
// its records belong to. The records of a zone depend on its kind, state, alias and control
// address, so deriving them twice gives equal sets.
const Uuid ZONE = Uuid::parse("0a11ce00-0000-4000-8000-00000000000a").value();

DnsRecord read(std::string_view json) {
  return record::from_json<DnsRecord>(json).value();
}

// An unrecognized visibility is served inside only, so a value this reader does not understand
// never reaches the public view. An unrecognized source gives no key, so it names no set.
TEST(DnsRecord, ANewerWritersValuesReadAsTheirCatchAllsAndFailClosed) {
  const auto odd = read(
      R"({"name":"x","ttl":30,"visibility":"partners","data":{"type":"a","address":"10.0.0.1"},)"
      R"("source":{"kind":"vendor"}})");
  EXPECT_EQ(odd.visibility, DnsVisibility::Unknown);
  EXPECT_TRUE(odd.source.is<DnsRecordSource::Unknown>());
  EXPECT_EQ(odd.source.key_tag(), std::nullopt);
  EXPECT_TRUE(served_in(odd, DnsView::Internal));
  EXPECT_FALSE(served_in(odd, DnsView::Public));

  // The visibility here is "both", so only the unrecognized data can be what keeps the record from
  // being served.
  const auto svcb = [](std::string_view p) {
    return read(
        std::string(R"({"name":"x","ttl":30,"visibility":"both","data":{"type":"svcb","p":)") +
        std::string(p) + R"(},"source":{"kind":"acme"}})");
  };
  const auto one = svcb("1");
  EXPECT_TRUE(one.data.is<DnsRecordData::Unknown>());
  EXPECT_FALSE(served_in(one, DnsView::Internal));
  // The catch-all does not keep the payload: records whose "p" is 1 and [2] compare equal.
  EXPECT_EQ(one, svcb("[2]"));
  // A view has no catch-all, so an unknown name is a read error.
  EXPECT_FALSE(record::from_json<DnsView>(R"("partners")"));
}

TEST(DnsRecord, PublicAndBothAreServedEverywhereAndInternalOnlyInside) {
  for (auto [visibility, public_too] : {std::pair{DnsVisibility::Public, true},
                                        {DnsVisibility::Both, true},
                                        {DnsVisibility::Internal, false}}) {
    const DnsRecord record{.name = "@",
                           .ttl = 3600,
                           .visibility = visibility,
                           .data = DnsRecordData::Ns{.nsdname = "ns1.example.com"}};
    EXPECT_TRUE(served_in(record, DnsView::Internal));
    EXPECT_EQ(served_in(record, DnsView::Public), public_too);
  }
}

// The infra zone key includes the zone's id, so two zones have separate sets, while the answers
// and ACME kinds have one key each.
TEST(DnsRecordSource, KeysItsSetByKindAndZone) {
  EXPECT_EQ(DnsRecordSource{DnsRecordSource::Answers{}}.key_tag(), "answers");
  EXPECT_EQ(DnsRecordSource{DnsRecordSource::Acme{}}.key_tag(), "acme");
  EXPECT_EQ(DnsRecordSource{DnsRecordSource::InfraZone{.id = ZONE}}.key_tag(),
            "infra_zone/0a11ce00-0000-4000-8000-00000000000a");
  EXPECT_EQ(record::to_json(DnsRecordSource{DnsRecordSource::InfraZone{.id = ZONE}}),
            R"({"kind":"infra_zone","id":"0a11ce00-0000-4000-8000-00000000000a"})");
}

TEST(InfraZoneDnsRecords, AnActiveZonePublishesItsAliasAndItsServices) {
  // No state is given, and the zone still publishes, so the default state counts as active.
  InfraZone zone{.id = ZONE,
                 .kind = InfraZoneKind::Corveld,
                 .alias = "corveld0",
                 .control_ip = Ipv4Addr::parse("10.1.0.5").value()};
  const auto records = infra_zone_dns_records(zone);
  std::vector<std::pair<std::string, DnsVisibility>> names;
  for (const auto& r : records) {
    names.emplace_back(r.name, r.visibility);
    EXPECT_EQ(r.ttl, 30u);
    EXPECT_EQ(r.data, DnsRecordData{DnsRecordData::A{.address = *zone.control_ip}});
  }
  using enum DnsVisibility;
  // The order is part of the comparison. Only "auth" and the apex "@" are public; the other three
  // names stay internal.
  EXPECT_EQ(names, (std::vector<std::pair<std::string, DnsVisibility>>{{"corveld0", Internal},
                                                                       {"corveld", Internal},
                                                                       {"adminui", Internal},
                                                                       {"auth", Public},
                                                                       {"@", Public}}));
  EXPECT_EQ(infra_zone_dns_records(zone), records);  // a set derived again compares equal

  zone.kind = InfraZoneKind::Fdb;
  // This kind adds no service names, which leaves a single record.
  EXPECT_EQ(infra_zone_dns_records(zone).size(), 1u);
  zone.kind = InfraZoneKind::Dorvad;
  EXPECT_EQ(infra_zone_dns_records(zone).back().name, "s3");
  // Each state other than Active publishes nothing, even though the control address is still set.
  for (auto state : {InfraZoneState::Provisioning, InfraZoneState::Retiring,
                     InfraZoneState::Destroyed, InfraZoneState::Unknown}) {
    zone.state = state;
    EXPECT_TRUE(infra_zone_dns_records(zone).empty());
  }
  zone.state = InfraZoneState::Active;
  // An active zone without a control address has nothing for its A records to point to, so the
  // result is empty and not an error.
  zone.control_ip.reset();
  EXPECT_TRUE(infra_zone_dns_records(zone).empty());
}

// One record of an unrecognized type must not cost the zone its other records, so the snapshot
// reads and only that record's data becomes the catch-all.
TEST(DnsZoneSnapshot, AnUnknownRecordTypeDoesNotFailTheZone) {
  auto snapshot = record::from_json<DnsZoneSnapshot>(
      R"({"zone":"dc1.example.com","generation":7,"records":[)"
      R"({"name":"@","ttl":60,"visibility":"public","data":{"type":"https","alpn":["h3"]},)"
      R"("source":{"kind":"answers"}}]})");
  ASSERT_TRUE(snapshot) << snapshot.error().message();
  EXPECT_TRUE(snapshot->records.front().data.is<DnsRecordData::Unknown>());
  EXPECT_FALSE(record::from_json<DnsZoneConfig>(R"({"name":"dc1.example.com"})"));
}

}  // namespace
}  // namespace corvel::store
