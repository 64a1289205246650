/*
 * Checks the generation counter that lets readers of a served DNS zone notice changes. One test
 * puts zones and replaces record sets source by source, following the counter and the snapshot
 * after the changes and checking that refusals leave the store as it was. The other waits on the
 * counter: with a change already made, with a timeout, and with a writer on a second thread.
 */
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "corveld-store/contract/infra_store.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

using namespace std::chrono_literals;

class DnsZones : public StoreTest {
 protected:
  InfraStore& infra() { return store.infra(); }
  static NewDnsRecord a_record(std::string name) {
    return {.name = std::move(name),
            .ttl = 30,
            .visibility = DnsVisibility::Both,
            .data = DnsRecordData::A{Ipv4Addr{0x0a000001}}};
  }
  std::vector<std::string> snapshot_names(std::string_view zone) {
    std::vector<std::string> names;
    for (const auto& record : infra().get_dns_zone_snapshot(zone).value().records)
      names.push_back(record.name);
    return names;
  }
};

TEST_F(DnsZones, EveryChangeOfAZoneOrItsRecordsRaisesItsGeneration) {
  EXPECT_EQ(infra().put_dns_zone({.name = "dc.example"}).value().generation, 1U);
  // Putting an identical configuration still counts as a change, so the generation goes from 1 to
  // 2.
  EXPECT_EQ(infra().put_dns_zone({.name = "dc.example"}).value().generation, 2U);
  infra().put_dns_zone({.name = "dc-b.example"}).value();
  std::vector<std::string> names;
  for (const auto& zone : infra().list_dns_zones().value()) names.push_back(zone.config.name);
  EXPECT_EQ(names, (std::vector<std::string>{"dc-b.example", "dc.example"}));  // '-' before '.'
  // A trailing dot is not stripped, so this name finds nothing.
  EXPECT_EQ(store_text(infra().get_dns_zone("dc.example.")), "not found");

  const Uuid zone_a = Uuid::parse("00000000-0000-4000-8000-00000000000a").value();
  EXPECT_EQ(
      infra()
          .replace_dns_records("dc.example", DnsRecordSource::InfraZone{zone_a}, {a_record("zone")})
          .value(),
      3U);
  infra().replace_dns_records("dc.example", DnsRecordSource::Answers{}, {a_record("ns0")}).value();
  infra().replace_dns_records("dc.example", DnsRecordSource::Acme{}, {a_record("_acme")}).value();
  EXPECT_EQ(snapshot_names("dc.example"), (std::vector<std::string>{"_acme", "ns0", "zone"}));
  // An empty list withdraws the set of that source alone. The writes for Answers and Acme made
  // generations 4 and 5, so this removal makes 6.
  EXPECT_EQ(infra().replace_dns_records("dc.example", DnsRecordSource::Acme{}, {}).value(), 6U);
  EXPECT_EQ(snapshot_names("dc.example"), (std::vector<std::string>{"ns0", "zone"}));

  // The first case has both an unknown source and a missing zone and reports the source, which
  // shows that the source is checked before the zone is looked up.
  const struct {
    std::string zone;
    DnsRecordSource source;
    std::string text;
  } refused[] = {
      {"missing.example", DnsRecordSource::Unknown{},
       "conflict: cannot write records for an unknown dns record source"},
      {"missing.example", DnsRecordSource::Answers{}, "not found"},
  };
  for (const auto& c : refused) {
    EXPECT_UNCHANGED(
        store, EXPECT_EQ(store_text(infra().replace_dns_records(c.zone, c.source, {a_record("x")})),
                         c.text));
  }
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(infra().put_dns_zone({.name = "Dc.example"})),
                                    "conflict: zone name \"Dc.example\" contains characters "
                                    "outside [a-z0-9.-]"));
}

TEST_F(DnsZones, AWaiterWakesOnAChangeAndTimesOutWithWhatItRead) {
  infra().put_dns_zone({.name = "dc.example"}).value();
  EXPECT_EQ(infra().wait_dns_zone_generation("dc.example", 0, 1h).value(), 1U);  // beyond already
  // A zero timeout works as a plain read: nothing is newer than 1, so the current generation comes
  // back as a value, not as an error.
  EXPECT_EQ(infra().wait_dns_zone_generation("dc.example", 1, 0s).value(), 1U);
  EXPECT_EQ(infra().wait_dns_zone_generation("dc.example", 1, 20ms).value(), 1U);
  // A missing zone is answered at once instead of waiting out the hour.
  EXPECT_EQ(store_text(infra().wait_dns_zone_generation("missing", 0, 1h)), "not found");

  // The sleep in the writer gives this thread time to block first. The result does not depend on
  // it: if the write comes first, the wait finds 2 already beyond 1 and returns.
  std::thread waiter(
      [&] { EXPECT_EQ(infra().wait_dns_zone_generation("dc.example", 1, 1h).value(), 2U); });
  std::thread writer([&] {
    std::this_thread::sleep_for(10ms);
    infra()
        .replace_dns_records("dc.example", DnsRecordSource::Answers{}, {a_record("ns0")})
        .value();
  });
  writer.join();
  waiter.join();
}

}  // namespace
}  // namespace corvel::store::mem
