#include "corveld-quarn/export.hpp"

#include <gmock/gmock.h>

#include "corvel-base/file.hpp"
#include "corveld-quarn/description.hpp"
#include "corveld-quarn/lookups.hpp"

namespace corvel::quarn {
namespace {

constexpr std::string_view U = "8d0c2f6a-41b7-4e5c-9f13-5a7e2b9c04d1";

TEST(Export, ReadsAnExportedBhyveVm) {
  const std::string text = read_file("tests/golden/bhyve.export").value();
  const auto parsed = ParsedExport::parse(text);
  EXPECT_EQ(parsed.brand, "bhyve");
  EXPECT_EQ(parsed.zonepath, fmt::format("/zones/{}", U));
  EXPECT_TRUE(parsed.autoboot);
  EXPECT_EQ(parsed.alias, "myzone");
  EXPECT_EQ(parsed.max_physical_memory, 2048);

  ASSERT_EQ(parsed.nics.size(), 3);
  const NicJson& first = parsed.nics[0];
  EXPECT_EQ(first, (NicJson{.interface = "net0",
                            .mac = "02:08:20:0a:00:ff",
                            .ips = {"10.0.0.5/24", "10.0.0.6/24"},
                            .gateways = {"10.0.0.1", "fd00::1"},
                            .nic_tag = "admin",
                            .ip = "10.0.0.5",
                            .netmask = "255.255.255.0",
                            .gateway = "10.0.0.1",
                            .model = "virtio",
                            .mtu = 9000,
                            .vlan_id = 12,
                            .primary = true}));
  EXPECT_FALSE(parsed.nics[1].vlan_id);
  EXPECT_FALSE(parsed.nics[1].primary);
  EXPECT_EQ(parsed.nics[2].interface, "open");

  ASSERT_EQ(parsed.devices.size(), 2);
  const DiskJson boot = device_to_disk(parsed.devices[0]);
  EXPECT_EQ(boot.path, fmt::format("/dev/zvol/dsk/zones/{}/disk0", U));
  EXPECT_EQ(boot.zvol, fmt::format("zones/{}/disk0", U));
  EXPECT_EQ(std::tie(boot.size, boot.boot, boot.block_size),
            std::make_tuple(uint64_t{10240}, true, std::optional<uint64_t>(8192)));
  EXPECT_EQ(boot.image_uuid->to_string(), "2c3fa0a2-6b8e-4c52-8e6f-3b4e0f1d9a11");
  const DiskJson lofi = device_to_disk(parsed.devices[1]);
  EXPECT_EQ(std::tie(lofi.path, lofi.size, lofi.media),
            std::make_tuple(std::string("/dev/lofi/1"), uint64_t{0},
                            std::optional<std::string>("cdrom")));
  EXPECT_FALSE(lofi.zvol);

  EXPECT_THAT(parsed.attrs, testing::Contains(testing::Pair("hostname", "web01")));
  EXPECT_FALSE(parsed.attrs.contains("alias") || parsed.attrs.contains("novalue"));

  VmGetJson vm = VmGetJson::skeleton(Uuid::parse(U).value());
  apply_export(vm, parsed, "listed", "/listed");
  EXPECT_EQ(vm.hostname, "web01");
  EXPECT_THAT(vm.resolvers, testing::ElementsAre("8.8.8.8", " 8.8.4.4"));
  EXPECT_EQ(vm.create_timestamp, Time::parse("2024-05-01T08:00:00Z").value());
  EXPECT_FALSE(vm.owner_uuid);
  EXPECT_EQ(vm.ram, 2048);
  EXPECT_FALSE(vm.vcpus);
  EXPECT_FALSE(vm.do_not_inventory);
  EXPECT_EQ(vm.flexible_disk_size, 10256);
  EXPECT_EQ(vm.max_physical_memory, 2048);

  EXPECT_EQ(boot_disk_dataset(text), fmt::format("zones/{}/disk0", U));
  EXPECT_EQ(flexible_disk_size_mib(text), 10256);
  EXPECT_THAT(delegated_datasets(text), testing::ElementsAre(fmt::format("zones/{}/data", U)));
}

TEST(Export, LinesAndResources) {
  EXPECT_EQ(ParsedExport::parse("").nics.size(), 0);
  const std::pair<const char*, bool> autoboot[] = {
      {"set autoboot=true", true},
      {"set autoboot=TRUE", false},
      {"set autoboot=yes", false},
      {"set autoboot=\"true\"", true},
      {"set autoboot=true\r\nset autoboot=false\r\n", false},
  };
  for (const auto& [text, expected] : autoboot) {
    EXPECT_EQ(ParsedExport::parse(text).autoboot, expected) << text;
  }

  const auto inner = ParsedExport::parse(
      "add net\nadd device\nset match=/dev/zvol/rdsk/z/d0\nset zonepath=/x\nend\n");
  EXPECT_TRUE(inner.devices.empty() && inner.zonepath.empty());
  ASSERT_EQ(inner.nics.size(), 1);
  EXPECT_EQ(inner.nics[0].interface, "");
  EXPECT_EQ(ParsedExport::parse("add dataset\nset name=x\nend").nics.size(), 0);

  using Pair = std::optional<std::pair<std::string, std::string>>;
  const std::pair<const char*, Pair> properties[] = {
      {"(value=virtio,name=model)", Pair{{"model", "virtio,name=model"}}},
      {"(name=a, value=\"x\"y\")", Pair{{"a", "x\"y"}}},
      {"(name=\"a\",value=)", Pair{{"a", ""}}},
      {"(name=a, value=b, ,)", Pair{{"a", "b"}}},
      {"(name=a, value=\"open)", std::nullopt},
      {"name=a, value=b", std::nullopt},
      {"(value=b)", std::nullopt},
      {"(name=a)", std::nullopt},
  };
  for (const auto& [text, expected] : properties) EXPECT_EQ(parse_property(text), expected) << text;
  EXPECT_EQ(parse_set("set a = \" b\" "), (Pair{{"a", " b"}}));
  EXPECT_EQ(parse_set("set a=\"b"), (Pair{{"a", "\"b"}}));
  EXPECT_EQ(parse_set("set a=\\\"b\\\""), (Pair{{"a", "\\\"b\\\""}}));
  EXPECT_FALSE(parse_set("set a"));

  const std::pair<const char*, std::optional<uint64_t>> memory[] = {
      {"add rctl\nset name=zone.max-physical-memory\nadd value (priv=privileged,limit=536870912,"
       "action=deny)\nend",
       512},
      {"add rctl\nset name=zone.max-physical-memory\nadd value (limit=1048575)\nend", 0},
      {"add rctl\nset name=zone.max-physical-memory\nadd value (limit=\"5\",priv=x)\nend",
       std::nullopt},
      {"add rctl\nset name=zone.max-lwps\nadd value (limit=5)\nend", std::nullopt},
      {"add capped-memory\nset physical=512m\nend", 512},
      {"add capped-memory\nset physical=1536K\nend", 1},
      {"add capped-memory\nset physical=536870912\nend", 512},
      {"add capped-memory\nset physical=18014398509481984G\nend", std::nullopt},
      {"add rctl\nset name=zone.max-physical-memory\nadd value (limit=536870912)\nend\n"
       "add capped-memory\nset physical=1.5G\nend",
       std::nullopt},
  };
  for (const auto& [text, expected] : memory) {
    EXPECT_EQ(ParsedExport::parse(text).max_physical_memory, expected) << text;
  }
  for (const char* bad : {"-5M", "m", "", "+"}) {
    const auto parsed =
        ParsedExport::parse(fmt::format("add capped-memory\nset physical={}\nend", bad));
    EXPECT_FALSE(parsed.max_physical_memory) << bad;
  }

  for (const auto& [text, expected] :
       std::initializer_list<std::pair<const char*, const char*>>{{"bXl6b25l", "myzone"},
                                                                  {"QUJD", "ABC"},
                                                                  {"my zone", "my zone"},
                                                                  {"", ""},
                                                                  {"QUJD\n", "QUJD\n"},
                                                                  {"/w==", "/w=="},
                                                                  {"QUI", "QUI"}}) {
    EXPECT_EQ(decode_alias(text), expected) << text;
  }
  EXPECT_THAT(split_csv(" a, ,b,,"), testing::ElementsAre("a", "b"));
  EXPECT_EQ(unsigned_decimal<uint16_t>("+12"), 12);
  EXPECT_FALSE(unsigned_decimal<uint16_t>("65536"));
  EXPECT_FALSE(unsigned_decimal<uint64_t>(" 1"));
  EXPECT_FALSE(unsigned_decimal<uint64_t>("++1"));
}

TEST(Lookups, BootDiskFlexibleSizeAndParents) {
  const std::pair<const char*, std::optional<std::string>> boot[] = {
      {"add device\nset match=/dev/zvol/rdsk/zones/U/disk0\nadd property (name=boot, "
       "value=\"true\")\nend",
       "zones/U/disk0"},
      {"add device\n set match=/dev/zvol/dsk/zones/U/disk0 \nadd property (name = boot , value = "
       "\"true\")\nend",
       "zones/U/disk0"},
      {"add device\nset match=/dev/zvol/rdsk/z/d\nadd property (name=boot, value=true)\nend",
       std::nullopt},
      {"add device\nset match=/dev/zvol/rdsk/z/d\nadd property (name=bootrom, value=\"true\")\nend",
       std::nullopt},
      {"add device\nset match=/dev/lofi/1\nadd property (name=boot,value=\"true\")\nend\n"
       "add device\nset match=/dev/zvol/rdsk/z/d1\nadd property (name=boot,value=\"true\")\nend",
       "z/d1"},
      {"add device\nset match=/dev/zvol/rdsk/z/d\nadd property (name=boot,value=\"true\")\n",
       std::nullopt},
  };
  for (const auto& [text, expected] : boot) EXPECT_EQ(boot_disk_dataset(text), expected) << text;

  const std::pair<const char*, std::optional<uint64_t>> sizes[] = {
      {"add attr\nset name=flexible-disk-size\nset type=string\nset value=102400\nend", 102400},
      {"add attr\nset name=flexible-disk-size\nset value=\"102400\"\nend", 102400},
      {"add attr\nset name=flexible-disk-size\nset value=abc\nend\n"
       "add attr\nset name=flexible-disk-size\nset value=5\nend",
       std::nullopt},
      {"add attr; set name=flexible-disk-size; set type=string; set value=\"102400\"; end", 102400},
      {"set value=5", std::nullopt},
  };
  for (const auto& [text, expected] : sizes) {
    EXPECT_EQ(flexible_disk_size_mib(text), expected) << text;
  }
  EXPECT_EQ(attr_value_from_parenthesised("(name=x, value=\"12\"34)"), 12);
  EXPECT_FALSE(attr_value_from_parenthesised("value=99999999999999999999"));

  EXPECT_EQ(zoneroot_of("zones/U/disk0"), "zones/U");
  EXPECT_EQ(zoneroot_of("zones"), "zones");
  EXPECT_EQ(zoneroot_of("a/b/"), "a/b");
  EXPECT_EQ(zoneroot_of("/"), "");

  EXPECT_THAT(delegated_datasets("add net\nset name=x\nend\nadd attr\nset name=y\nend"),
              testing::IsEmpty());
  EXPECT_THAT(delegated_datasets("add dataset\nset name=\"\"a\"b\"\"\nadd dataset\nset name=c"),
              testing::ElementsAre("a\"b", "c"));
}

}  // namespace
}  // namespace corvel::quarn
