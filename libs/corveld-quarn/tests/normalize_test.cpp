#include "corveld-quarn/normalize.hpp"

#include <gmock/gmock.h>

#include "corvel-base/text.hpp"
#include "corvel-record/json.hpp"
#include "corveld-quarn/error.hpp"

namespace corvel::quarn {
namespace {

constexpr std::string_view U = "12345678-9abc-def0-1234-56789abcdef0";
const Time NOW = Time::from_unix(1'700'000'000);

Result<VmCreateSpec> normalized(std::string_view json) {
  return normalize(QuarnCreatePayload::from_json_slice(json).value(), NOW);
}

VmCreateSpec spec_of(std::string_view json) {
  auto spec = normalized(json);
  EXPECT_TRUE(spec) << json << ": " << spec.error().message();
  return spec.value_or(VmCreateSpec{});
}

std::string failure(std::string_view json) {
  auto spec = normalized(json);
  return spec ? "no failure" : spec.error().message();
}

TEST(Normalize, FillsInTheDefaultsOfEachBrand) {
  const auto bhyve = spec_of(R"({"brand":"bhyve"})");
  EXPECT_EQ(bhyve.zonename, bhyve.uuid.to_string());
  EXPECT_EQ(bhyve.zonepath, "/zones/" + bhyve.zonename);
  EXPECT_EQ(bhyve.zone_dataset, "zones/" + bhyve.zonename);
  EXPECT_EQ(bhyve.quota, 1);
  EXPECT_EQ(bhyve.ram, 256);
  EXPECT_EQ(bhyve.max_physical_memory, 1536);
  EXPECT_EQ(bhyve.max_locked_memory, 1536);
  EXPECT_EQ(bhyve.max_swap, 1536);
  EXPECT_EQ(bhyve.max_shm_memory, 1536);
  EXPECT_THAT(bhyve.limit_priv, testing::ElementsAre("default"));
  EXPECT_EQ(bhyve.dns_domain, "local");
  EXPECT_TRUE(bhyve.autoboot);
  EXPECT_TRUE(bhyve.nics.empty() && bhyve.disks.empty());
  EXPECT_EQ(std::tie(bhyve.cpu_shares, bhyve.zfs_io_priority, bhyve.max_lwps, bhyve.max_msg_ids,
                     bhyve.vcpus, bhyve.kiplo_exec_timeout, bhyve.vm_version),
            std::make_tuple(100u, 100u, 2000u, 4096u, 1u, 300ul, 1u));
  EXPECT_TRUE(bhyve.owner_uuid.is_nil() && bhyve.billing_id.is_nil());
  EXPECT_EQ(bhyve.created_at, NOW);

  const auto os = spec_of(R"({"brand":"morlek-minimal","disks":[{}]})");
  EXPECT_EQ(os.quota, 10);
  EXPECT_EQ(os.max_physical_memory, 256);
  EXPECT_TRUE(os.disks.empty());

  const struct {
    const char* brand;
    uint64_t ram, max_physical_memory, max_swap, expected_physical, expected_swap;
  } memory[] = {
      {"morlek-minimal", 2048, 1024, 0, 1024, 1024},
      {"bhyve", 2048, 1024, 0, 3328, 3328},
      {"morlek-minimal", 256, 512, 100, 512, 512},
      {"morlek-minimal", 256, 512, 4096, 512, 4096},
      {"bhyve", UINT64_MAX, 0, 0, UINT64_MAX, UINT64_MAX},
  };
  for (const auto& m : memory) {
    auto json = fmt::format(R"({{"brand":"{}","ram":{},"max_physical_memory":{}{}}})", m.brand,
                            m.ram, m.max_physical_memory,
                            m.max_swap ? fmt::format(R"(,"max_swap":{})", m.max_swap) : "");
    const auto spec = spec_of(json);
    EXPECT_EQ(spec.max_physical_memory, m.expected_physical) << json;
    EXPECT_EQ(spec.max_swap, m.expected_swap) << json;
  }
}

TEST(Normalize, NamesTheZoneByItsUuid) {
  const auto spec = spec_of(
      fmt::format(R"({{"brand":"bhyve","uuid":"{}","zonename":"{}","zpool":"tank-1.a:b_c"}})",
                  ascii_upper(U), U));
  EXPECT_EQ(spec.zonename, U);
  EXPECT_EQ(spec.zonepath, fmt::format("/tank-1.a:b_c/{}", U));
  EXPECT_EQ(
      failure(fmt::format(R"({{"brand":"bhyve","uuid":"{}","zonename":"web"}})", U)),
      fmt::format(
          R"(invalid payload: zonename "web" is not the uuid {}: zones are named by their uuid)",
          U));
  EXPECT_THAT(failure(R"({"brand":"bhyve","zonename":"web"})"),
              testing::StartsWith(R"(invalid payload: zonename "web" is not the uuid)"));
}

TEST(Normalize, RefusesInItsOrder) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"brand":"BHYVE","nics":[{"mac":"x"}],"disks":[{}]})",
       R"(brand "BHYVE" is not supported by this quarn)"},
      {R"({"brand":"bhyve","nics":[{"mac":"x"}],"disks":[{}]})", R"(invalid payload: bad MAC "x")"},
      {R"({"brand":"bhyve","disks":[{"model":"virtio"},{}],"hostname":"a;b"})",
       "a disk model is required for bhyve disks"},
      {R"({"brand":"bhyve","disks":[{"model":"scsi"}]})",
       R"(invalid payload: unsupported bhyve disk model "scsi")"},
      {R"({"brand":"bhyve","disks":[{"model":"nvme","media":"tape"}]})",
       R"(invalid payload: unsupported disk media "tape")"},
      {R"({"brand":"bhyve","zpool":"data/zones","hostname":"a;b"})",
       R"(invalid payload: zpool "data/zones" is not a valid identifier)"},
      {R"({"brand":"bhyve","hostname":"web;reboot","indestructible_zoneroot":true})",
       R"(invalid payload: hostname contains a character not permitted in zonecfg: "web;reboot")"},
      {R"({"brand":"bhyve","dns_domain":"a\"b"})",
       R"(invalid payload: dns_domain contains a character not permitted in zonecfg: "a\"b")"},
      {R"({"brand":"bhyve","resolvers":["8.8.8.8","1\n2"]})",
       R"(invalid payload: resolver contains a character not permitted in zonecfg: "1\n2")"},
      {R"({"brand":"bhyve","bhyve_extra_opts":"\r"})",
       R"(invalid payload: bhyve_extra_opts contains a character not permitted in zonecfg: "\r")"},
      {R"({"brand":"bhyve","bootrom":";"})",
       R"(invalid payload: bootrom contains a character not permitted in zonecfg: ";")"},
      {R"({"brand":"bhyve","limit_priv":"default,,dtrace_proc"})",
       R"(invalid payload: limit_priv "" is not a valid identifier)"},
      {R"({"brand":"bhyve","nics":[{"interface":"net 0"}]})",
       R"(invalid payload: interface "net 0" is not a valid identifier)"},
      {R"({"brand":"bhyve","nics":[{"nic_tag":""}]})",
       R"(invalid payload: nic_tag "" is not a valid identifier)"},
      {R"({"brand":"bhyve","nics":[{"model":"e1000;x"}]})",
       R"(invalid payload: nic model "e1000;x" is not a valid identifier)"},
      {R"({"brand":"bhyve","disks":[{"model":"virtio","pci_slot":"0:5:0\""}]})",
       R"(invalid payload: pci_slot "0:5:0\"" is not a valid identifier)"},
      {R"({"brand":"bhyve","indestructible_delegated":true})",
       "invalid payload: indestructible_zoneroot/indestructible_delegated are not yet supported"},
  };
  for (const auto& [json, expected] : cases) EXPECT_EQ(failure(json), expected) << json;

  EXPECT_TRUE(normalized(R"({"brand":"bhyve","hostname":"web 01 ünïcode"})"));
  EXPECT_THAT(parse_limit_priv(record::from_json(R"(["default",5])").value()),
              testing::ElementsAre("default"));
  EXPECT_THAT(parse_limit_priv(record::from_json(R"(" default , dtrace_proc")").value()),
              testing::ElementsAre("default", "dtrace_proc"));
  EXPECT_TRUE(parse_limit_priv(record::from_json("[]").value()).empty());
  EXPECT_THAT(parse_limit_priv(record::from_json("{}").value()), testing::ElementsAre("default"));
}

TEST(Normalize, DisksTakeTheirPciSlotsInListOrder) {
  const auto spec = spec_of(fmt::format(R"({{"brand":"bhyve","uuid":"{}","disks":[
      {{"model":"virtio","boot":true,"refreservation":0,"path":"/ignored"}},
      {{"model":"ahci","media":"cdrom","refreservation":1024}},
      {{"model":"nvme","media":"disk"}},
      {{"model":"virtio","pci_slot":"0:7:0"}},
      {{"model":"virtio","boot":true}},
      {{"model":"virtio"}}]}})",
                                        U));
  std::vector<std::string> slots;
  for (const auto& disk : spec.disks) slots.push_back(disk.pci_slot.value_or("none"));
  EXPECT_THAT(slots, testing::ElementsAre("0:4:0", "0:3:0", "0:5:0", "0:7:0", "0:4:0", "0:5:1"));

  const DiskSpec& boot = spec.disks[0];
  EXPECT_EQ(boot.zvol, fmt::format("zones/{}/disk0", U));
  EXPECT_EQ(boot.path, fmt::format("/dev/zvol/rdsk/zones/{}/disk0", U));
  EXPECT_EQ(boot.block_path(), fmt::format("/dev/zvol/dsk/zones/{}/disk0", U));
  EXPECT_EQ(boot.refreservation.kind, Refreservation::Kind::Zero);
  EXPECT_EQ(spec.disks[1].refreservation.bytes, 1024ull << 20);
  EXPECT_EQ(spec.disks[2].refreservation.kind, Refreservation::Kind::NotGiven);
  EXPECT_NE(spec.disks[0].uuid, spec.disks[1].uuid);
}

TEST(Normalize, AddsTheNoCloudSeedDiskToABhyveGuest) {
  const auto spec = spec_of(fmt::format(R"({{"brand":"bhyve","uuid":"{}","flexible_disk_size":10240,
      "internal_metadata":{{"cloudinit_datasource":"nocloud","cloudinit_nocloud_path":"/x"}},
      "disks":[{{"model":"virtio","boot":true}},{{"model":"virtio"}}]}})",
                                        U));
  ASSERT_EQ(spec.disks.size(), 3);
  const DiskSpec& seed = spec.disks[2];
  EXPECT_EQ(seed.zvol, fmt::format("zones/{}/disk2", U));
  EXPECT_EQ(seed.pci_slot, "0:5:1");
  EXPECT_EQ(std::tie(seed.size, seed.block_size, seed.seed, seed.index),
            std::make_tuple(std::optional<uint64_t>(16), std::optional<uint64_t>(512), true, 2u));
  EXPECT_EQ(spec.internal_metadata["cloudinit_nocloud_path"].as_string(),
            fmt::format("/dev/zvol/rdsk/zones/{}/disk2", U));
  EXPECT_EQ(spec.flexible_disk_size, 10256);
  EXPECT_TRUE(spec.nocloud_seed);

  const auto os = spec_of(
      R"({"brand":"morlek-minimal","internal_metadata":{"cloudinit_datasource":"nocloud"}})");
  EXPECT_TRUE(os.nocloud_seed);
  EXPECT_TRUE(os.disks.empty());
  EXPECT_FALSE(os.internal_metadata.contains("cloudinit_nocloud_path"));

  const std::pair<const char*, bool> requests[] = {
      {R"({"customer_metadata":{"org.vesprix:cloudinit_datasource":"nocloud"}})", true},
      {R"({"customer_metadata":{"org.vesprix:cloudinit_datasource":"NoCloud"}})", false},
      {R"({"customer_metadata":{"org.vesprix:cloudinit_datasource":true}})", false},
      {R"({"customer_metadata":{"cloudinit_datasource":"nocloud"}})", false},
  };
  for (const auto& [metadata, asks] : requests) {
    auto json = std::string(metadata);
    json.insert(1, R"("brand":"bhyve",)");
    const auto asked = spec_of(json);
    EXPECT_EQ(asked.nocloud_seed, asks) << json;
    EXPECT_EQ(asked.disks.size(), asks ? 1 : 0) << json;
    EXPECT_FALSE(asked.flexible_disk_size);
  }
}

NicSpec nic_of(std::string_view json, uint32_t position = 0, bool any_primary = false) {
  auto nic = record::from_json<NicPayload>(json).value();
  auto spec = normalize_nic(position, Uuid::parse(U).value(), std::move(nic), any_primary);
  EXPECT_TRUE(spec) << json << ": " << spec.error().message();
  return spec.value_or(NicSpec{});
}

std::string nic_failure(std::string_view json) {
  auto nic = record::from_json<NicPayload>(json).value();
  auto spec = normalize_nic(0, Uuid::parse(U).value(), std::move(nic), false);
  return spec ? "no failure" : spec.error().message();
}

std::vector<std::string> addrs_of(const NicSpec& nic) {
  std::vector<std::string> texts;
  for (const NicAddr& addr : nic.addrs) texts.push_back(addr.as_string());
  for (const IpAddr& gateway : nic.gateways) texts.push_back("gw " + gateway.to_string());
  return texts;
}

TEST(NormalizeNic, NamesAndMakesUpWhatIsMissing) {
  const auto first = nic_of("{}");
  EXPECT_EQ(first.interface, "net0");
  EXPECT_EQ(first.mac, "02:12:bc:56:de:f0");
  EXPECT_TRUE(first.primary);
  EXPECT_TRUE(first.addrs.empty() && first.gateways.empty());

  const auto second = nic_of("{}", 1);
  EXPECT_EQ(second.interface, "net1");
  EXPECT_EQ(second.mac, "02:13:bc:56:de:f1");
  EXPECT_FALSE(second.primary);
  EXPECT_FALSE(nic_of(R"({"primary":false})", 0, true).primary);
  EXPECT_TRUE(nic_of(R"({"primary":true})", 3, true).primary);

  EXPECT_EQ(nic_of(R"({"mac":"AA:B:0c:DD:ee:+F"})").mac, "aa:0b:0c:dd:ee:0f");
  EXPECT_EQ(nic_of(R"({"mac":"000aa:0:0:0:0:1"})").mac, "aa:00:00:00:00:01");
}

TEST(NormalizeNic, ReadsAddressesInEitherForm) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {R"({"ips":["dhcp","10.0.0.5/24","addrconf","fd00::5/64"]})",
       {"dhcp", "10.0.0.5/24", "addrconf", "fd00::5/64"}},
      {R"({"ips":[],"ip":"10.0.0.1","netmask":"255.0.0.0"})", {}},
      {R"({"ip":"10.1.2.3","netmask":"255.255.240.0"})", {"10.1.2.3/20"}},
      {R"({"ip":"10.1.2.3","netmask":"0.0.0.0"})", {"10.1.2.3/0"}},
      {R"({"ip":"dhcp"})", {"dhcp"}},
      {R"({"gateways":["10.0.0.1"],"gateway":"10.0.0.254"})", {"gw 10.0.0.1"}},
      {R"({"gateways":[],"gateway":"10.0.0.254"})", {"gw 10.0.0.254"}},
      {R"({"gateways":["fd00::1","10.0.0.1"]})", {"gw fd00::1", "gw 10.0.0.1"}},
  };
  for (const auto& [json, expected] : cases) EXPECT_EQ(addrs_of(nic_of(json)), expected) << json;

  const std::pair<const char*, const char*> refused[] = {
      {R"({"mac":"aa-bb-cc-dd-ee-ff"})", R"(bad MAC "aa-bb-cc-dd-ee-ff")"},
      {R"({"mac":"a:b:c:d:e"})", R"(bad MAC "a:b:c:d:e")"},
      {R"({"mac":"a:b:c:d:e:f:0"})", R"(bad MAC "a:b:c:d:e:f:0")"},
      {R"({"mac":"aa::bb:cc:dd:ee"})", R"(bad MAC octet "" in "aa::bb:cc:dd:ee")"},
      {R"({"mac":"aa:bb:cc:dd:ee:100"})", R"(bad MAC octet "100" in "aa:bb:cc:dd:ee:100")"},
      {R"({"ips":["DHCP"]})", "bad nic ip DHCP: invalid IP address syntax"},
      {R"({"ip":"10.1.2.3"})", "legacy NIC ip 10.1.2.3 has no netmask"},
      {R"({"ip":"10.1.2.3","netmask":"255.0.255.0"})", "netmask 255.0.255.0 is not contiguous"},
      {R"({"ip":"10.1.2.3","netmask":"ffff::"})",
       "bad netmask ffff::: invalid IPv4 address syntax"},
      {R"({"ip":"host","netmask":"255.0.0.0"})",
       "bad legacy ip host/255.0.0.0: invalid IP address syntax"},
      {R"({"gateway":"10.0.0.1/24"})", "bad gateway 10.0.0.1/24: invalid IP address syntax"},
      {R"({"allowed_ips":["10.0.0.0/8","x"]})", "bad allowed_ip x: invalid IP address syntax"},
  };
  for (const auto& [json, expected] : refused) {
    EXPECT_EQ(nic_failure(json), fmt::format("invalid payload: {}", expected)) << json;
  }
}

TEST(Spec, SmallOperations) {
  EXPECT_EQ(failure(R"({"brand":""})"), R"(brand "" is not supported by this quarn)");
  for (const char* brand : {"Bhyve", " bhyve", "BHYVE"}) EXPECT_FALSE(parse_brand(brand));
  EXPECT_EQ(parse_disk_model("nvme").value(), DiskModel::Nvme);
  EXPECT_FALSE(parse_disk_model("VirtIO"));
  EXPECT_EQ((QuotaValue{QuotaValue::Unit::Gib, 10}).zfs_arg(), "10g");
  EXPECT_EQ((QuotaValue{QuotaValue::Unit::Gib, 0}).zfs_arg(), "0g");
  EXPECT_EQ((QuotaValue{QuotaValue::Unit::Bytes, 1048576}).zfs_arg(), "1048576");

  auto net = [](const char* text) { return NicAddr::of(Cidr::parse(text).value()); };
  EXPECT_EQ(NicAddr::representative_ipv4(
                {NicAddr::dhcp(), net("fd00::1/64"), net("10.1.2.3/16"), net("10.9.9.9/8")})
                ->to_string(),
            "10.1.2.3/16");
  EXPECT_FALSE(NicAddr::representative_ipv4({NicAddr::dhcp(), net("fd00::1/64")}));

  VmCreateSpec spec;
  spec.nics = {{.nic_tag = "external"}, {}, {.nic_tag = "external"}};
  EXPECT_THAT(spec.nic_tags(), testing::ElementsAre("external", "external"));

  const std::pair<const char*, const char*> fixed[] = {{"0:1A:2b:3:4:5", "00:1a:2b:03:04:05"},
                                                       {"", "00"},
                                                       {"a::b", "0a:00:0b"},
                                                       {"AB:CD:EF:01:2:3", "ab:cd:ef:01:02:03"},
                                                       {"abc:1", "abc:01"}};
  for (const auto& [text, expected] : fixed) EXPECT_EQ(fix_mac(text), expected);
  EXPECT_EQ(ruin_mac("00:0a:10:00:ff:01"), "0:a:10:0:ff:1");
  EXPECT_EQ(ruin_mac("00:00:00:00:00:00"), "0:0:0:0:0:0");
  EXPECT_EQ(ruin_mac(fix_mac("2:8:20:a:b:c")), "2:8:20:a:b:c");
}

}  // namespace
}  // namespace corvel::quarn
