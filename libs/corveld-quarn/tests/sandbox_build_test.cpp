// The zonecfg scripts of sandbox zones: the create and shape scripts, the warm pool's and the
// booted pool's, and a create script read back through a zone record's export.
#include <gtest/gtest.h>

#include "corveld-quarn/sandbox/booted.hpp"
#include "corveld-quarn/sandbox/build.hpp"
#include "corveld-quarn/sandbox/error.hpp"
#include "corveld-quarn/sandbox/pooled.hpp"
#include "corveld-quarn/sandbox/restore.hpp"
#include "corveld-quarn/zonecfg/record.hpp"
#include "sandbox_fixture.hpp"

namespace corvel::quarn::sandbox {
namespace {

const Uuid POOL_ENTRY = Uuid::parse("6ba7b810-9dad-11d1-80b4-00c04fd430c8").value();

// Gives the script on success and the error message on refusal, so one string comparison covers
// both.
std::string outcome(const Result<std::string>& script) {
  return script ? *script : script.error().message();
}

// The sample zone with the optional parts filled in. It needs both disks, since a build disk
// without a root disk is refused, and its IPv4 and IPv6 addresses put a list with a comma in the
// script.
SandboxZoneSpec with_disks() {
  auto spec = sample_spec();
  spec.root_disk = SandboxRootDisk::for_zone(spec.pool, spec.uuid);
  spec.build_disk = SandboxBuildDisk::for_zone(spec.pool, spec.uuid, 4096).value();
  spec.nic.allowed_ips = {IpAddr::parse("10.0.0.5").value(), IpAddr::parse("fd00::1").value()};
  spec.user = "builder";
  return spec;
}

TEST(BuildSandboxZonecfg, WritesTheCreateScript) {
  expect_golden(build_sandbox_zonecfg(sample_spec()).value(), "sandbox.zonecfg");
  expect_golden(build_sandbox_zonecfg(with_disks()).value(), "sandbox-disks.zonecfg");

  // The memory caps are the guest's RAM plus 256 MiB, so a zone of 0 MiB still gets 256m. The
  // create script accepts zero RAM and zero vCPUs, which the shape script refuses.
  auto empty = sample_spec();
  empty.ram_mib = 0;
  empty.vcpus = 0;
  const auto zero = build_sandbox_zonecfg(empty).value();
  EXPECT_TRUE(zero.contains("set physical=256m; set locked=256m; set swap=256m"));
  EXPECT_TRUE(zero.contains(R"(set name="vcpus"; set type=string; set value="0")"));
}

TEST(BuildSandboxZonecfg, RefusesWithoutWritingAnything) {
  auto build_only = sample_spec();
  build_only.build_disk = SandboxBuildDisk::for_zone("zones", ZONE, 64).value();
  // This display is out of bounds too, yet the expected message is about the disk: the missing
  // root disk is reported first.
  build_only.display = {1, 1};
  auto long_tag = sample_spec();
  long_tag.nic.nic_tag = std::string(251, 't');
  auto desktop = sample_spec();
  desktop.display = {4000, 1080};
  const std::pair<SandboxZoneSpec, std::string_view> cases[] = {
      {build_only, "a build disk needs a root disk; the builder guest boots from /dev/vda"},
      {long_tag, R"(zonecfg attr "sandbox-vnic-over" value is 251 bytes; the cap is 250)"},
      {desktop, "display 4000x1080 is outside 640x480 to 3840x2160"},
  };
  for (const auto& [spec, message] : cases) {
    EXPECT_EQ(outcome(build_sandbox_zonecfg(spec)), message);
  }
  // 250 bytes is the last accepted length, one below the refused tag above.
  long_tag.nic.nic_tag = std::string(250, 't');
  EXPECT_TRUE(build_sandbox_zonecfg(long_tag));
}

TEST(CheckedAttr, GuardsTheNameAndTheValue) {
  Zonecfg script;
  EXPECT_EQ(checked_attr(script, "a_b", "").error().message(),
            R"(zonecfg attr name "a_b" holds an underscore; zonecfg refuses it, use a dash)");
  // The value is over the cap as well, so this shows that the name is checked before the value.
  EXPECT_EQ(checked_attr(script, "a_b", std::string(300, 'v')).error().message(),
            R"(zonecfg attr name "a_b" holds an underscore; zonecfg refuses it, use a dash)");
  // Neither refusal left a partial attr behind; a caller can go on using the script after an
  // error.
  EXPECT_EQ(script.text(), "");
  ASSERT_TRUE(checked_attr(script, "a-b", std::string(250, 'v')));
  EXPECT_TRUE(script.text().starts_with(R"(add attr; set name="a-b")"));
}

TEST(BuildSandboxShapeZonecfg, ChangesMemoryAndVcpus) {
  // 1024 MiB and the 256 MiB on top give 1280m for the three caps, while the ram attr keeps the
  // guest's own 1024. The script selects existing resources, so it applies to a zone that already
  // has them.
  EXPECT_EQ(outcome(build_sandbox_shape_zonecfg(1024, 4)),
            "select capped-memory; set physical=1280m; set locked=1280m; set swap=1280m; end\n"
            "select attr name=ram; set value=\"1024\"; end\n"
            "select attr name=vcpus; set value=\"4\"; end\n");
  // One value is zero in each pair, so either zero alone is enough for the refusal.
  for (const auto& [ram, vcpus] : {std::pair<uint64_t, uint32_t>{0, 1}, {1, 0}}) {
    EXPECT_EQ(outcome(build_sandbox_shape_zonecfg(ram, vcpus)),
              "a sandbox shape needs at least one vCPU and one MiB of memory");
  }
}

TEST(SandboxZonecfg, ACreateScriptReadsBackAsTheNicThatBuiltIt) {
  // Applies the script to a zone record, exports the record and rebuilds the NIC from that text.
  // The sample has no allowed address, so an empty list must come back as an empty list; the zone
  // with disks brings back two addresses.
  for (const auto& spec : {sample_spec(), with_disks()}) {
    zonecfg::ZoneRecord record;
    const auto applied = record.apply(build_sandbox_zonecfg(spec).value());
    ASSERT_TRUE(applied) << applied.error().message();
    const std::string exported = record.export_text();
    EXPECT_TRUE(is_sandbox_export(exported));
    EXPECT_EQ(sandbox_nic_from_export(spec.uuid, exported), spec.nic) << exported;
  }
}

TEST(PooledZone, NamesAndScripts) {
  PooledZoneSpec entry{
      .pool = "zones", .pool_id = POOL_ENTRY, .ram_mib = 2048, .vcpus = 2, .root_disk = true};
  EXPECT_EQ(entry.zonename(), "sbxpool-6ba7b810-9dad-11d1-80b4-00c04fd430c8");
  // The prefix takes 8 characters and the dashed UUID 36.
  EXPECT_EQ(entry.zonename().size(), 44u);
  EXPECT_EQ(entry.zonepath(), "/zones/6ba7b810-9dad-11d1-80b4-00c04fd430c8");
  EXPECT_EQ(entry.disk(), "zones/6ba7b810-9dad-11d1-80b4-00c04fd430c8/disk0");
  expect_golden(build_pooled_zonecfg(entry).value(), "sandbox-pooled.zonecfg");

  // Without a root disk there is no disk name, and the script must not add a device for one.
  entry.root_disk = false;
  EXPECT_EQ(entry.disk(), std::nullopt);
  EXPECT_FALSE(build_pooled_zonecfg(entry).value().contains("add device"));

  auto taker = sample_spec();
  taker.ram_mib = 1024;
  taker.nic.allowed_ips = {IpAddr::parse("192.0.2.7").value()};
  expect_golden(build_take_zonecfg(taker).value(), "sandbox-take.zonecfg");
  // The take script writes the NIC's attrs as well, so it has to refuse an overlong tag just as
  // the create script does.
  taker.nic.nic_tag = std::string(251, 'x');
  EXPECT_EQ(outcome(build_take_zonecfg(taker)),
            R"(zonecfg attr "sandbox-vnic-over" value is 251 bytes; the cap is 250)");
}

TEST(PooledZone, PoolIdOfZonename) {
  // The prefix must match in lower case, while the UUID behind it may be in upper case, without
  // dashes, in braces or in URN form. These spellings give the same id, so comparing zone names as
  // text is not the same as comparing pool ids.
  const std::pair<std::string, std::optional<Uuid>> cases[] = {
      {"sbxpool-6ba7b810-9dad-11d1-80b4-00c04fd430c8", POOL_ENTRY},
      {"sbxpool-6BA7B810-9DAD-11D1-80B4-00C04FD430C8", POOL_ENTRY},
      {"sbxpool-6ba7b8109dad11d180b400c04fd430c8", POOL_ENTRY},
      {"sbxpool-{6ba7b810-9dad-11d1-80b4-00c04fd430c8}", POOL_ENTRY},
      {"sbxpool-urn:uuid:6ba7b810-9dad-11d1-80b4-00c04fd430c8", POOL_ENTRY},
      {"SBXPOOL-6BA7B810-9DAD-11D1-80B4-00C04FD430C8", std::nullopt},
      {"sbxpool-", std::nullopt},
      {"6ba7b810-9dad-11d1-80b4-00c04fd430c8", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [name, pool_id] : cases) EXPECT_EQ(pool_id_of_zonename(name), pool_id) << name;
}

TEST(BootedPool, EntryAndHandover) {
  const auto entry = build_booted_entry_zonecfg(sample_spec()).value();
  // A booted entry is the full create script with two marks appended. Any change to the create
  // script therefore reaches the entry too, and the handover has to remove exactly these two
  // attrs.
  EXPECT_EQ(entry, build_sandbox_zonecfg(sample_spec()).value() +
                       "add attr; set name=\"do-not-inventory\"; set type=string; set "
                       "value=\"true\"; end\n"
                       "add attr; set name=\"sandbox-booted-pool\"; set type=string; set "
                       "value=\"true\"; end\n");
  const std::string removes =
      "remove attr name=do-not-inventory\nremove attr name=sandbox-booted-pool\n";
  // With no allowed address the handover only removes the marks and adds no empty address attr.
  EXPECT_EQ(build_booted_handover_zonecfg(sample_spec()).value(), removes);

  auto addressed = sample_spec();
  addressed.nic.allowed_ips = {IpAddr::parse("10.0.0.5").value(), IpAddr::parse("fd00::1").value()};
  // Addresses are refused at entry and arrive with the handover, which adds them after removing
  // the marks.
  EXPECT_EQ(outcome(build_booted_entry_zonecfg(addressed)),
            "a booted pool entry must allow no address before its take");
  EXPECT_EQ(build_booted_handover_zonecfg(addressed).value(),
            removes +
                "add attr; set name=\"sandbox-vnic-allowed-ips\"; set type=string; set "
                "value=\"10.0.0.5,fd00::1\"; end\n");

  // 25 addresses of nine bytes and 24 commas make 249 bytes; a longer last address makes 250 or
  // 251.
  const auto with_value_of = [](size_t bytes) {
    auto spec = sample_spec();
    for (int i = 0; i < 25; ++i) spec.nic.allowed_ips.push_back(IpAddr::parse("10.0.0.10").value());
    spec.nic.allowed_ips.back() =
        IpAddr::parse(bytes == 250 ? "10.0.0.100" : "10.0.10.100").value();
    return spec;
  };
  EXPECT_TRUE(build_booted_handover_zonecfg(with_value_of(250)));
  EXPECT_EQ(outcome(build_booted_handover_zonecfg(with_value_of(251))),
            R"(zonecfg attr "sandbox-vnic-allowed-ips" value is 251 bytes; the cap is 250)");
}

}  // namespace
}  // namespace corvel::quarn::sandbox
