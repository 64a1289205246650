#include "corveld-quarn/description.hpp"

#include <gmock/gmock.h>

#include "corvel-base/file.hpp"
#include "corvel-base/text.hpp"
#include "corvel-record/json.hpp"
#include "corveld-quarn/error.hpp"
#include "corveld-quarn/volumes.hpp"

namespace corvel::quarn {
namespace {

constexpr std::string_view U = "8d0c2f6a-41b7-4e5c-9f13-5a7e2b9c04d1";

TEST(Description, StatesOriginsAndQuota) {
  const auto vm = VmGetJson::skeleton(Uuid::parse(U).value());
  EXPECT_EQ(vm, (VmGetJson{.uuid = vm.uuid, .zonename = std::string(U)}));

  const std::pair<const char*, const char*> states[] = {
      {"running", "running"},         {"installed", "stopped"},
      {"ready", "stopped"},           {"down", "stopped"},
      {"shutting_down", "stopped"},   {"empty", "stopped"},
      {"configured", "provisioning"}, {"incomplete", "provisioning"},
      {"mounted", "mounted"},         {"", ""},
  };
  for (const auto& [zone, quarn] : states) EXPECT_EQ(quarn_state(zone), quarn) << zone;

  const std::pair<std::string, bool> origins[] = {
      {fmt::format("zones/{}@final", U), true}, {"-", false},
      {fmt::format("zones/{}", U), true},       {fmt::format("zones/{}/child@x", U), false},
      {fmt::format("{}@x", U), true},
  };
  for (const auto& [origin, has] : origins) {
    EXPECT_EQ(image_uuid_from_origin(origin), has ? Uuid::parse(U).value() : std::optional<Uuid>())
        << origin;
  }

  EXPECT_EQ(zone_dataset_of("/zones/U"), "zones/U");
  EXPECT_EQ(zone_dataset_of("//zones/U"), "zones/U");
  EXPECT_EQ(zone_dataset_of("/"), "");
  EXPECT_EQ(quota_gib("0", "10737418240"), 10);
  EXPECT_EQ(quota_gib("536870912", "10737418240"), 0);
  EXPECT_EQ(quota_gib(std::nullopt, std::nullopt), 0);
  EXPECT_EQ(quota_gib("none", "x"), 0);
  EXPECT_FALSE(refreservation_bytes("0"));
  EXPECT_EQ(refreservation_bytes("1024"), 1024);

  const Uuid first = Uuid::random();
  const Uuid second = Uuid::random();
  const Uuid origin = Uuid::random();
  EXPECT_EQ(
      image_uuid_of({{.boot = false, .image_uuid = second}, {.boot = true, .image_uuid = first}},
                    origin),
      first);
  EXPECT_EQ(image_uuid_of({{.boot = true}, {.boot = true, .image_uuid = second}}, origin), origin);
  EXPECT_EQ(image_uuid_of({}, std::nullopt), std::nullopt);
}

TEST(Description, ReadsTheZonesDocumentsTolerantly) {
  const auto dir = TempDir::create().value();
  VmGetJson vm = VmGetJson::skeleton(Uuid::parse(U).value());
  vm.zonepath = dir.path().native();
  const Path config = dir.path() / "config";

  read_metadata(vm);
  EXPECT_TRUE(vm.customer_metadata.empty() && vm.internal_metadata.empty());

  std::filesystem::create_directories(config);
  const std::pair<const char*, std::pair<const char*, const char*>> cases[] = {
      {R"({"customer_metadata":{"a":1},"internal_metadata":{"b":2}})",
       {R"({"a":1})", R"({"b":2})"}},
      {R"({"customer_metadata":null,"internal_metadata":{"b":2}})", {"{}", R"({"b":2})"}},
      {R"({"customer_metadata":[],"internal_metadata":{"b":2}})", {"{}", "{}"}},
      {R"([])", {"{}", "{}"}},
      {R"({)", {"{}", "{}"}},
  };
  for (const auto& [text, expected] : cases) {
    write_atomic(config / "metadata.json", text).value();
    vm.customer_metadata = JsonMap{{"stale", 1}};
    read_metadata(vm);
    EXPECT_EQ(record::to_json(vm.customer_metadata), expected.first) << text;
    EXPECT_EQ(record::to_json(vm.internal_metadata), expected.second) << text;
  }
  const record::Value array_member = record::from_json(R"({"customer_metadata":[]})").value();
  EXPECT_EQ(metadata_member(array_member, "customer_metadata", config / "metadata.json")
                .error()
                .message(),
            fmt::format("invalid payload: customer_metadata in {}/metadata.json is not an object",
                        config));

  write_atomic(config / "tags.json", R"({"b":1,"a":[2]})").value();
  write_atomic(config / "routes.json", R"([1])").value();
  EXPECT_EQ(record::to_json(read_config_map(config / "tags.json")), R"({"a":[2],"b":1})");
  EXPECT_TRUE(read_config_map(config / "routes.json").empty());
  EXPECT_TRUE(read_config_map(config / "none.json").empty());
}

TEST(Volumes, PropertiesOfEachKindOfDisk) {
  DiskSpec bare;
  EXPECT_THAT(clone_props(bare), testing::ElementsAre(testing::Pair("refreservation", "auto")));
  EXPECT_THAT(blank_volume_props(bare), testing::IsEmpty());

  const DiskSpec full{.size = 10240,
                      .block_size = 8192,
                      .compression = "lz4",
                      .refreservation = {Refreservation::Kind::Bytes, 1073741824}};
  EXPECT_THAT(clone_props(full),
              testing::ElementsAre(testing::Pair("compression", "lz4"),
                                   testing::Pair("volblocksize", "8192"),
                                   testing::Pair("volsize", "10240M"),
                                   testing::Pair("refreservation", "1073741824")));
  EXPECT_THAT(blank_volume_props(full),
              testing::ElementsAre(testing::Pair("compression", "lz4"),
                                   testing::Pair("volblocksize", "8192"),
                                   testing::Pair("refreservation", "1073741824")));
  const DiskSpec zero{.refreservation = {Refreservation::Kind::Zero, 0}};
  EXPECT_TRUE(clone_props(zero).empty() && blank_volume_props(zero).empty());
}

TEST(Volumes, ReprovisionRules) {
  const NicSpec nic = netfile_nic({.interface = "net0",
                                   .mac = "02:08:20:0a:00:ff",
                                   .ips = {"dhcp", "10.0.0.5/24", "DHCP", "fd00::5", "addrconf"},
                                   .gateways = {"gw.example", "10.0.0.1", "fd00::1"},
                                   .nic_tag = "admin",
                                   .ip = "1.2.3.4",
                                   .mtu = 1500,
                                   .primary = true});
  std::vector<std::string> addrs;
  for (const NicAddr& addr : nic.addrs) addrs.push_back(addr.as_string());
  EXPECT_THAT(addrs, testing::ElementsAre("dhcp", "10.0.0.5/24", "fd00::5/128", "addrconf"));
  EXPECT_EQ(join(nic.gateways, ","), "10.0.0.1,fd00::1");
  EXPECT_EQ(
      std::tie(nic.interface, nic.mac, nic.nic_tag, nic.mtu, nic.primary),
      std::make_tuple(std::string("net0"), std::string("02:08:20:0a:00:ff"),
                      std::optional<std::string>("admin"), std::optional<uint32_t>(1500), true));
  EXPECT_TRUE(nic.allowed_ips.empty() && !nic.allow_ip_spoofing);

  auto exited = [](std::string stderr_text) {
    return quarn_error(QuarnError::ToolExited{
        .program = "/usr/sbin/zfs", .status = {.code = 1}, .stderr_text = std::move(stderr_text)});
  };
  EXPECT_TRUE(is_mount_busy(exited("cannot destroy 'zones/x': mountpoint or dataset is busy\n")));
  EXPECT_FALSE(is_mount_busy(exited("cannot unmount '/zones/x': Device busy\n")));
  EXPECT_FALSE(is_mount_busy(quarn_error(QuarnError::ZonecfgExited{
      .status = {.code = 1}, .stderr_text = "mountpoint or dataset is busy"})));
  EXPECT_FALSE(is_mount_busy(io_error("/x", Error::of(OsError{EBUSY}))));
}

}  // namespace
}  // namespace corvel::quarn
