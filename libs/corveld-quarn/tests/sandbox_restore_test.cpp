/*
 * Checks how a sandbox zone's NIC gets its link name and how the NIC is found again in the text of
 * a zone export. The name is computed from the instance's UUID, so a reader can work out which net
 * resource to look for without storing the name. The export tests first decide whether a zone is a
 * sandbox at all, then rebuild the NIC from that net resource and the sandbox attrs. A missing or
 * malformed piece gives no NIC instead of a partial one. The last test takes its text from a real
 * zone record, where the others write it by hand.
 */
#include <gmock/gmock.h>

#include "corveld-quarn/sandbox/restore.hpp"
#include "corveld-quarn/sandbox/vnic_name.hpp"
#include "corveld-quarn/zonecfg/record.hpp"
#include "corveld-quarn/zonecfg/script.hpp"

namespace corvel::quarn::sandbox {
namespace {

const Uuid INSTANCE = Uuid::parse("01234567-89ab-cdef-fedc-ba9876543210").value();

TEST(VnicName, IsTheInstanceInBase36) {
  // The UUID is read as one 128-bit number and written as 25 base-36 digits, enough for the
  // largest value. Smaller numbers are padded with zeros, so names have a fixed length of 29:
  // "sb", 25 digits and "_0".
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"00000000-0000-0000-0000-000000000000", "sb0000000000000000000000000_0"},
      {"01234567-89ab-cdef-fedc-ba9876543210", "sb02fapl4n1azs9fhghwz46aryo_0"},
      {"ffffffff-ffff-ffff-ffff-ffffffffffff", "sbf5lxx1zz5pnorynqglhzmsp33_0"},
  };
  for (const auto& [uuid, name] : cases) {
    const VnicName vnic = VnicName::for_instance(Uuid::parse(uuid).value());
    EXPECT_EQ(vnic.str(), name);
    // The name ignores a format width. Padding would put spaces into a link name wherever a format
    // string asked for alignment.
    EXPECT_EQ(fmt::format("[{:>40}]", vnic), fmt::format("[{}]", name));
    EXPECT_TRUE(is_valid_link_name(vnic.str()));
  }
}

TEST(VnicName, LinkNamesEndInAnInstanceNumber) {
  // A link name starts with a letter and ends in a number without leading zeros: "a0" and "a10"
  // pass, "a00" and "net01" don't. Dots and underscores may stand inside, but dashes, colons and
  // non-ASCII letters may not.
  const std::pair<std::string_view, bool> cases[] = {
      {"net0", true},   {"vnic10", true}, {"a0", true},     {"a10", true},       {"x.y_z7", true},
      {"0net", false},  {"net", false},   {"net01", false}, {"a00", false},      {"a-1", false},
      {"a.b:1", false}, {"", false},      {"9", false},     {"n\u00e91", false},
  };
  for (const auto& [name, valid] : cases) EXPECT_EQ(is_valid_link_name(name), valid) << name;
  // 30 letters and a digit make 31 characters, the longest name accepted; the next line has 32.
  EXPECT_TRUE(is_valid_link_name(std::string(30, 'a') + "7"));
  EXPECT_FALSE(is_valid_link_name(std::string(31, 'a') + "7"));
}

TEST(SandboxExport, IsMarkedByAnAttrName) {
  // Either of two attr names marks a sandbox, and it must match in full with no spaces around the
  // equals sign. The latest add line decides which kind of resource is open, so a net added inside
  // an attr hides the name, and an attr added inside a net reveals it.
  const std::pair<std::string_view, bool> cases[] = {
      {"add attr\nset name=\"corvel-sandbox\"\nend", true},
      {"add attr\r\n  set name=sandbox-vnic-over\nend", true},
      {"add attr\nset name=corvel-sandbox-x\nend", false},
      {"add attr\nset name = corvel-sandbox\nend", false},
      {"add attr\nset name=sandbox-vnic-mtu\nend", false},
      {"add net\nset name=corvel-sandbox\nend", false},
      {"add attr\nend\nset name=corvel-sandbox", false},
      {"add attr\nadd net\nset name=corvel-sandbox\nend", false},
      {"add net\nadd attr\nset name=corvel-sandbox\nend", true},
      {"", false},
  };
  for (const auto& [text, marked] : cases) EXPECT_EQ(is_sandbox_export(text), marked) << text;
}

// The extra text goes in just before "end", so it must bring its own newline.
std::string net(std::string_view physical, std::string_view extra = "") {
  return fmt::format("add net\nset physical={}\n{}end\n", physical, extra);
}

std::string attr(std::string_view name, std::string_view value) {
  return fmt::format("add attr\nset name={}\nset type=string\nset value=\"{}\"\nend\n", name,
                     value);
}

// These constants are built from INSTANCE and attr at start-up. Objects in one file are
// initialised from top to bottom, so INSTANCE has to stay above them.
const std::string VNIC = VnicName::for_instance(INSTANCE).str();
const std::string OVER = attr("sandbox-vnic-over", "e1000g0");
const std::string MTU = attr("sandbox-vnic-mtu", "1500");
const std::string MAC = "set mac-addr=2:8:20:a:b:c\n";

TEST(SandboxExport, RebuildsTheNic) {
  // The MAC comes without leading zeros and must be padded to two digits a byte. In the address
  // list the space after a comma is trimmed and "bogus" is skipped, without losing the two good
  // addresses.
  const std::string text = "create -b\nset brand=bhyve\n" + net(VNIC, MAC) + OVER + MTU +
                           attr("sandbox-vnic-allowed-ips", "10.0.0.5, fe80::1,bogus");
  const auto nic = sandbox_nic_from_export(INSTANCE, text);
  ASSERT_TRUE(nic);
  EXPECT_EQ(*nic, (SandboxNic{.mac = "02:08:20:0a:0b:0c",
                              .nic_tag = "e1000g0",
                              .vnic = VnicName::for_instance(INSTANCE),
                              .allowed_ips = {IpAddr::parse("10.0.0.5").value(),
                                              IpAddr::parse("fe80::1").value()},
                              .mtu = 1500}));

  // The address attr is optional: without it the NIC is still rebuilt, with an empty list.
  const auto without_ips = sandbox_nic_from_export(INSTANCE, net(VNIC, MAC) + OVER + MTU);
  ASSERT_TRUE(without_ips);
  EXPECT_TRUE(without_ips->allowed_ips.empty());
}

TEST(SandboxExport, GivesNoNicWhenAPieceIsMissing) {
  // 4294967296 is one more than 32 bits can hold. When a resource or attr appears twice the later
  // one counts even if it is bad, so a good MTU or MAC earlier in the text doesn't rescue the
  // result. A matching net with a global-nic is passed over as well.
  const std::pair<std::string_view, std::string> cases[] = {
      {"no host link", net(VNIC, MAC) + MTU},
      {"no mtu", net(VNIC, MAC) + OVER},
      {"mtu 1500x", net(VNIC, MAC) + OVER + attr("sandbox-vnic-mtu", "1500x")},
      {"mtu -1", net(VNIC, MAC) + OVER + attr("sandbox-vnic-mtu", "-1")},
      {"mtu too large", net(VNIC, MAC) + OVER + attr("sandbox-vnic-mtu", "4294967296")},
      {"a later bad mtu", net(VNIC, MAC) + OVER + MTU + attr("sandbox-vnic-mtu", "+")},
      {"global nic", net(VNIC, MAC + "set global-nic=admin\n") + OVER + MTU},
      {"another link", net("net0", MAC) + OVER + MTU},
      {"a later match without a MAC", net(VNIC, MAC) + net(VNIC) + OVER + MTU},
      {"no end", OVER + MTU + "add net\nset physical=" + VNIC + "\n" + MAC},
      {"spaces around the key", net(VNIC, "set mac-addr =2:8:20:a:b:c\n") + OVER + MTU},
  };
  for (const auto& [label, text] : cases) {
    EXPECT_EQ(sandbox_nic_from_export(INSTANCE, text), std::nullopt) << label;
  }
  // A plus sign in front of digits is accepted, unlike the lone "+" in the table.
  EXPECT_TRUE(
      sandbox_nic_from_export(INSTANCE, net(VNIC, MAC) + OVER + attr("sandbox-vnic-mtu", "+9000")));
}

TEST(SandboxExport, ReadsBackAScriptAppliedToARecord) {
  Zonecfg script;
  script.line("create -b");
  script.set("brand", "bhyve");
  script.attr("corvel-sandbox", "true");
  script.attr("sandbox-vnic-over", "external0");
  script.attr("sandbox-vnic-mtu", "9000");
  script.attr("sandbox-vnic-allowed-ips", "192.0.2.7,2001:db8::7");
  // One script line holds a whole resource, split by semicolons; the record has to take it apart,
  // since the reader works on the lines of the export. The last byte of the MAC, "1", must come
  // back as "01".
  script.line(fmt::format("add net; set physical={}; set mac-addr=2:8:20:0:ab:1; end", VNIC));
  zonecfg::ZoneRecord record;
  ASSERT_TRUE(record.apply(script.text()));
  const std::string exported = record.export_text();

  EXPECT_TRUE(is_sandbox_export(exported));
  EXPECT_EQ(sandbox_nic_from_export(INSTANCE, exported),
            (SandboxNic{.mac = "02:08:20:00:ab:01",
                        .nic_tag = "external0",
                        .vnic = VnicName::for_instance(INSTANCE),
                        .allowed_ips = {IpAddr::parse("192.0.2.7").value(),
                                        IpAddr::parse("2001:db8::7").value()},
                        .mtu = 9000}));
}

}  // namespace
}  // namespace corvel::quarn::sandbox
