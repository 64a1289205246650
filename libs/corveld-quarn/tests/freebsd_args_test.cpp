/*
 * Checks how a zone configuration is turned into the word list that starts a bhyve virtual
 * machine. Each test writes a configuration script, record() applies it to a zone record, and
 * bhyve_args() combines that record with the host's console, version suffix and tap names.
 * args_of() and slots_of() look at the words of a successful result, and failure() turns a refusal
 * into its message so that tables can compare it.
 */
#include <gmock/gmock.h>

#include "corveld-quarn/backend/freebsd/args.hpp"
#include "corveld-quarn/backend/freebsd/vmd.hpp"
#include "corveld-quarn/error.hpp"

namespace corvel::quarn::freebsd {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr std::string_view UUID = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";
// The smallest script that is accepted: a uuid and a memory size. It ends in a line feed so that
// tests can append further commands directly.
constexpr std::string_view BASE = R"(set uuid=6ba7b810-9dad-11d1-80b4-00c04fd430c8
add attr; set name=ram; set value=2048; end
)";

// Only net0 has a tap, so a NIC with another name is refused. The suffix "3" becomes the end of
// "system.version=7.3".
const BhyveHost HOST{.console = "/dev/nmdm0A", .version_suffix = "3", .taps = {{"net0", "tap4"}}};

zonecfg::ZoneRecord record(std::string_view script) {
  zonecfg::ZoneRecord built;
  const auto applied = built.apply(script);
  EXPECT_TRUE(applied) << applied.error().message();
  return built;
}

std::vector<std::string> args_of(std::string_view script, const BhyveHost& host = HOST) {
  auto args = bhyve_args(record(script), host);
  EXPECT_TRUE(args) << args.error().message();
  return args ? *args : std::vector<std::string>{};
}

// Returns "success" when nothing fails, so an unexpected success shows up as a plain mismatch in a
// table of messages.
std::string failure(std::string_view script, const BhyveHost& host = HOST) {
  const auto args = bhyve_args(record(script), host);
  return args ? "success" : args.error().message();
}

/// The -s words after the fixed ones, device and NIC slots only.
std::vector<std::string> slots_of(std::string_view script) {
  const std::vector<std::string> args = args_of(script);
  std::vector<std::string> slots;
  // Word 18 is "31,lpc", the value of the second fixed -s, so starting there skips both fixed
  // slots. Adding or removing a word before it moves this index. The bound keeps args[i + 1]
  // inside the list.
  for (size_t i = 18; i + 1 < args.size(); ++i) {
    if (args[i] == "-s") slots.push_back(args[i + 1]);
  }
  return slots;
}

TEST(BhyveArgs, ASmallVmHasTheFixedWords) {
  EXPECT_THAT(
      args_of(BASE),
      ElementsAre("-H", "-U", UUID, "-o", "system.manufacturer=Morlek", "-o",
                  "system.product_name=Jarnvik HVM", "-o", "system.version=7.3", "-o",
                  fmt::format("system.serial_number={}", UUID), "-o", "system.sku=001", "-o",
                  "system.family_name=Virtual Machine", "-s", "0,hostbridge", "-s", "31,lpc", "-l",
                  "bootrom,/usr/local/share/uefi-firmware/BHYVE_UEFI.fd", "-l", "com1,/dev/nmdm0A",
                  "-c", "1", "-m", "2048M", "6ba7b8109dad11d180b400c04fd430c8"));
}

TEST(BhyveArgs, PlacesDisksCdromsAndNics) {
  // The cdrom goes to slot 3 as ahci-cd even though its model says nvme. Disks not marked for boot
  // count up through slot 5: disk1 gets 0:5:0 and disk2 gets 0:5:1. disk4 names its own place and
  // uses up no function, so disk5 follows with 0:5:2. The "rdsk" part of volume paths is dropped,
  // and the output keeps the script's order.
  const std::string script = std::string(BASE) + R"(add attr; set name=vcpus; set value=4; end
add attr; set name=bootrom; set value=uefi; end
add device; set match=/dev/zvol/rdsk/zones/x/disk0; add property (name=boot,value="true"); end
add device; set match=/dev/zvol/rdsk/zones/x/disk1; add property (name=model,value="nvme"); end
add device; set match=/iso/a.iso; add property (name=media,value="cdrom"); add property (name=model,value="nvme"); end
add device; set match=/dev/zvol/rdsk/zones/x/disk2; add property (name=model,value="ahci"); end
add device; set match=/dev/zvol/rdsk/zones/x/disk3; add property (name=boot,value="true"); add property (name=model,value="virtio"); end
add device; set match=/dev/zvol/rdsk/zones/x/disk4; add property (name=pci-slot,value="0:9:1"); end
add device; set match=/dev/zvol/rdsk/zones/x/disk5; end
add net; set physical=net0; set mac-addr=2:8:20:AB:cd:EF; add property (name=mtu,value="9000"); end
)";
  const std::vector<std::string> args = args_of(script);
  // Word 24 is the value after -c, because the words in front of it are fixed in number.
  EXPECT_EQ(args[24], "4");
  EXPECT_THAT(
      slots_of(script),
      ElementsAre("0:4:0,virtio-blk,/dev/zvol/zones/x/disk0", "0:5:0,nvme,/dev/zvol/zones/x/disk1",
                  "0:3:0,ahci-cd,/iso/a.iso", "0:5:1,ahci-hd,/dev/zvol/zones/x/disk2",
                  "0:4:0,virtio-blk,/dev/zvol/zones/x/disk3",
                  "0:9:1,virtio-blk,/dev/zvol/zones/x/disk4",
                  "0:5:2,virtio-blk,/dev/zvol/zones/x/disk5",
                  "6:0,virtio-net,tap4,mac=02:08:20:ab:cd:ef,mtu=9000"));
}

// A PCI slot has functions 0 to 7, so eight equal resources fill one, from 0:5:0 to 0:5:7 for
// disks, and the ninth is refused instead of moving on to another slot. Disks, cdroms and NICs
// each count in a slot of their own.
TEST(BhyveArgs, EachCountedSlotHoldsEightFunctions) {
  const struct {
    std::string_view resource;
    std::string_view first, last;
  } cases[] = {
      {"add device; set match=/d; end", "0:5:0,virtio-blk,/d", "0:5:7,virtio-blk,/d"},
      {R"(add device; set match=/c; add property (name=media,value="cdrom"); end)",
       "0:3:0,ahci-cd,/c", "0:3:7,ahci-cd,/c"},
      {"add net; set physical=net0; set mac-addr=2:0:0:0:0:1; end",
       "6:0,virtio-net,tap4,mac=02:00:00:00:00:01", "6:7,virtio-net,tap4,mac=02:00:00:00:00:01"},
  };
  for (const auto& c : cases) {
    std::string script(BASE);
    for (int i = 0; i < 8; ++i) script += fmt::format("{}\n", c.resource);
    const std::vector<std::string> slots = slots_of(script);
    ASSERT_EQ(slots.size(), 8) << c.resource;
    EXPECT_EQ(slots.front(), c.first);
    EXPECT_EQ(slots.back(), c.last);
    EXPECT_EQ(failure(script + std::string(c.resource)),
              "zone configuration: more devices than functions in a PCI slot")
        << c.resource;
  }
}

TEST(BhyveArgs, RefusesWhatItCannotPlace) {
  const std::string base(BASE);
  const struct {
    std::string script;
    std::string_view message;
  } cases[] = {
      {"add attr; set name=ram; set value=1; end", "zone configuration: the zone has no uuid"},
      {"set uuid=u", "zone configuration: the zone has no ram"},
      {base + "add attr; set name=bootrom; set value=UEFI; end", "bootrom UEFI"},
      {base + "add attr; set name=bootrom; set value=bios; end", "bootrom bios"},
      {base + "add device; set model=nvme; end", "zone configuration: a disk has no path"},
      {base + "add net; set mac-addr=2:0:0:0:0:1; end", "zone configuration: a NIC has no name"},
      {base + "add net; set physical=net1; set mac-addr=2:0:0:0:0:1; end",
       "zone configuration: no tap for net1"},
      {base + "add net; set physical=net0; end", "zone configuration: net0 has no MAC"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure(c.script), c.message) << c.script;

  // Index 2 is the "UEFI" row, so new rows belong after it. Its message has no "zone
  // configuration:" prefix because this refusal is a QuarnError message.
  const auto bootrom = bhyve_args(record(cases[2].script), HOST);
  ASSERT_FALSE(bootrom);
  ASSERT_NE(quarn_error_in(bootrom.error()), nullptr);
  EXPECT_NE(quarn_error_in(bootrom.error())->get_if<QuarnError::Message>(), nullptr);
  // This NIC lacks a name, a tap and a MAC, and the missing name is the one reported.
  EXPECT_EQ(failure(base + "add net; end", BhyveHost{}), "zone configuration: a NIC has no name");
}

TEST(CanonicalMac, PadsAndLowersEachPiece) {
  // The text is split at colons, and each piece is padded with zeros to two characters. An empty
  // text is a single empty piece, hence "00", and a longer piece such as "abc" is kept whole. The
  // last case takes two bytes in UTF-8 yet gets one zero, so length is counted in characters, and
  // only ASCII letters are lowered.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"2:8:20:AB:cd:EF", "02:08:20:ab:cd:ef"},
      {"0A:0B:0C:0D:0E:0F", "0a:0b:0c:0d:0e:0f"},
      {"a::b", "0a:00:0b"},
      {"", "00"},
      {"abc:1", "abc:01"},
      {"\u00c9", "0\u00c9"},
  };
  for (const auto& [text, canonical] : cases) EXPECT_EQ(canonical_mac(text), canonical) << text;
}

TEST(VmName, DropsTheHyphens) {
  EXPECT_EQ(vm_name(UUID), "6ba7b8109dad11d180b400c04fd430c8");
  EXPECT_EQ(vm_name("abc"), "abc");
  EXPECT_EQ(vm_name(""), "");
}

}  // namespace
}  // namespace corvel::quarn::freebsd
