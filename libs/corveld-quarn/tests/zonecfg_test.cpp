/*
 * Checks the text of zone configuration scripts, from single statements up to whole create
 * scripts. JSON payloads pass through parsing and normalization before the script is built, so a
 * changed default in either step can alter the results too. Whole scripts are compared with golden
 * files, while splitting, number formats and deadlines are checked inline.
 */
#include <gmock/gmock.h>

#include "corvel-base/environment.hpp"
#include "corvel-base/file.hpp"
#include "corveld-quarn/normalize.hpp"
#include "corveld-quarn/zonecfg/script.hpp"

namespace corvel::quarn {
namespace {

// A fixed time keeps the scripts reproducible, and its 42 milliseconds would reveal a timestamp
// cut to whole seconds.
const Time NOW = Time::parse("2024-05-01T10:00:00.042Z").value();

VmCreateSpec spec_of(std::string_view json) {
  return normalize(QuarnCreatePayload::from_json_slice(json).value(), NOW).value();
}

/// The script beside its golden file; CORVEL_UPDATE_GOLDEN=1 rewrites the file instead.
void expect_golden(const std::string& script, const Path& name) {
  // The path is relative, so the tests have to run from the library's directory.
  const Path path = Path("tests/golden") / name;
  // After a rewrite the comparison reads back what was just written and passes, so a changed
  // golden file has to be judged by its diff.
  if (nonempty_env_var("CORVEL_UPDATE_GOLDEN")) write_atomic(path, script).value();
  EXPECT_EQ(script, read_file(path).value()) << path;
}

TEST(Zonecfg, Statements) {
  Zonecfg doc;
  // An empty block adds nothing, whereas an empty line adds its newline.
  doc.push_block("");
  EXPECT_EQ(doc.text(), "");
  doc.line("");
  doc.set("autoboot", "");
  doc.attr("alias", "");
  doc.capped_memory(1024, 1024, 2048);
  doc.attr_transition("provisioning", "running", -42);
  // The cap is a percentage of one CPU, written as a decimal without trailing zeros: 150 gives
  // 1.5, 5 gives 0.05 and 0 gives 0.
  for (uint32_t cap : {100u, 150u, 1u, 0u, 333u, 5u}) doc.capped_cpu(cap);
  EXPECT_EQ(doc.text(),
            "\n"
            "set autoboot=\n"
            "add attr; set name=\"alias\"; set type=string; set value=\"\"; end\n"
            "add capped-memory; set physical=1024m; set locked=1024m; set swap=2048m; end\n"
            "add attr; set name=transition; set value=\"provisioning:running:-42\"; set "
            "type=string; end\n"
            "add capped-cpu; set ncpus=1; end\nadd capped-cpu; set ncpus=1.5; end\n"
            "add capped-cpu; set ncpus=0.01; end\nadd capped-cpu; set ncpus=0; end\n"
            "add capped-cpu; set ncpus=3.33; end\nadd capped-cpu; set ncpus=0.05; end\n");

  EXPECT_EQ(base64_standard(""), "");
  EXPECT_EQ(base64_standard("my zone"), "bXkgem9uZQ==");

  // Semicolons and newlines both separate statements, and blank pieces are dropped.
  EXPECT_TRUE(statements(" \n;;\n ; ").empty());
  // A semicolon inside parentheses or quotes belongs to the statement.
  EXPECT_THAT(statements("add net; set physical=net0; end\n\nselect net; add property "
                         "(name=x,value=\"a;b\"); end"),
              testing::ElementsAre("add net", "set physical=net0", "end", "select net",
                                   "add property (name=x,value=\"a;b\")", "end"));
  // A newline splits even inside quotes, but the quote stays open across it: the semicolon before
  // z is kept, and the one after the closing quote splits again.
  EXPECT_THAT(statements("set a=\"x;y\n;z\"; b"), testing::ElementsAre("set a=\"x;y", ";z\"", "b"));
  // A stray closing parenthesis must not upset the nesting count, or the semicolon after it would
  // no longer split.
  EXPECT_THAT(statements("a) ; b"), testing::ElementsAre("a)", "b"));
  EXPECT_THAT(statements("(a; b); c"), testing::ElementsAre("(a; b)", "c"));
}

TEST(Zonecfg, CreateScriptOfABhyveVm) {
  // The alias holds double quotes and the second NIC mixes IPv4 and IPv6 addresses and gateways,
  // so quoting and both families are covered.
  auto spec = spec_of(R"({
    "brand": "bhyve", "uuid": "8d0c2f6a-41b7-4e5c-9f13-5a7e2b9c04d1", "alias": "web \"one\"",
    "image_uuid": "2c3fa0a2-6b8e-4c52-8e6f-3b4e0f1d9a11", "ram": 12288, "vcpus": 4, "cpu_cap": 150,
    "hostname": "web01", "resolvers": ["8.8.8.8", "8.8.4.4"], "firewall_enabled": true,
    "owner_uuid": "930896af-bf8c-48d4-885c-6573a94b1853", "max_shm_memory": 1024,
    "bootrom": "uefi", "flexible_disk_size": 10240, "tmpfs": 512,
    "limit_priv": "default,dtrace_proc",
    "internal_metadata": {"cloudinit_datasource": "nocloud"},
    "disks": [
      {"model": "virtio", "boot": true, "image_uuid": "2c3fa0a2-6b8e-4c52-8e6f-3b4e0f1d9a11",
       "image_size": 10240, "size": 20480, "uuid": "b0000000-0000-4000-8000-000000000001"},
      {"model": "ahci", "media": "cdrom", "uuid": "b0000000-0000-4000-8000-000000000002"},
      {"model": "nvme", "size": 4096, "uuid": "b0000000-0000-4000-8000-000000000003"}],
    "nics": [
      {"mac": "02:08:20:0a:00:ff", "nic_tag": "admin", "ips": ["dhcp"], "model": "virtio"},
      {"interface": "net1", "nic_tag": "external", "vlan_id": 12, "primary": true, "mtu": 9000,
       "ips": ["10.0.0.5/24", "fd00::5/64", "10.0.1.5/16"], "gateways": ["fd00::1", "10.0.0.1"],
       "allowed_ips": ["10.0.0.0/24"], "allow_ip_spoofing": false, "allow_dhcp_spoofing": true}]
  })");
  // Replaces the uuid of the disk that ends the normalized list. This has to happen before the
  // script is built, since the golden file is compared byte for byte.
  spec.disks.back().uuid = Uuid::parse("b0000000-0000-4000-8000-000000000004").value();
  expect_golden(build_create_zonecfg(spec, NOW), "bhyve.zonecfg");
}

TEST(Zonecfg, CreateScriptOfAnOsZone) {
  const auto spec = spec_of(R"({
    "brand": "morlek-minimal", "uuid": "4a0bb1f2-9a1c-4e52-b0c1-0a36e7c2d811", "ram": 16384,
    "max_physical_memory": 2048, "autoboot": false, "cpu_cap": 0, "delegate_dataset": true,
    "do_not_inventory": true, "maintain_resolvers": true, "dns_domain": "example.com",
    "disks": [{"model": "virtio"}],
    "nics": [{"nic_tag": "admin", "ip": "10.1.2.3", "netmask": "255.255.240.0",
              "gateway": "10.1.0.1"},
             {"nic_tag": "admin", "ips": ["addrconf"]}]
  })");
  expect_golden(build_create_zonecfg(spec, NOW), "os.zonecfg");
}

TEST(Zonecfg, ProvisioningDeadlineGrowsWithALargeVm) {
  // Finds the transition's deadline, skips the 21 characters of the search text and subtracts NOW,
  // leaving milliseconds allowed. The number ends at the closing quote, where stoll stops. A
  // script without the transition gives -1.
  const auto deadline = [](std::string_view json) {
    const std::string script = build_create_zonecfg(spec_of(json), NOW);
    const auto start = script.find("provisioning:running:");
    if (start == std::string::npos) return int64_t{-1};
    return int64_t{std::stoll(script.substr(start + 21))} - NOW.unix_millis();
  };
  // The results fit five minutes for each whole 4096 MiB: 8191 holds one and gives 300000 ms, 8192
  // and 12287 hold two, and 16384 holds four. The OS zone keeps five minutes despite its 16384.
  EXPECT_EQ(deadline(R"({"brand":"bhyve","ram":8191})"), 300'000);
  EXPECT_EQ(deadline(R"({"brand":"bhyve","ram":8192})"), 600'000);
  EXPECT_EQ(deadline(R"({"brand":"bhyve","ram":12287})"), 600'000);
  EXPECT_EQ(deadline(R"({"brand":"bhyve","ram":16384})"), 1'200'000);
  EXPECT_EQ(deadline(R"({"brand":"morlek-minimal","ram":16384})"), 300'000);
  EXPECT_EQ(deadline(R"({"brand":"bhyve","autoboot":false})"), -1);

  // A time on a whole second must still be written with three decimals.
  const std::string whole_second = build_create_zonecfg(
      spec_of(R"({"brand":"bhyve"})"), Time::parse("2024-05-01T10:00:00Z").value());
  EXPECT_THAT(whole_second, testing::HasSubstr(R"(set value="2024-05-01T10:00:00.000Z")"));
}

}  // namespace
}  // namespace corvel::quarn
