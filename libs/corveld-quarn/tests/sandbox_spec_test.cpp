// A sandbox zone's names, disks, NIC, guest boot specification and file layout; the runtime
// bundle's manifest; and every message of the builders' error.
#include <gtest/gtest.h>

#include "corvel-record/json.hpp"
#include "corveld-quarn/sandbox/bundle.hpp"
#include "corveld-quarn/sandbox/error.hpp"
#include "corveld-quarn/sandbox/layout.hpp"
#include "corveld-quarn/sandbox/spec.hpp"
#include "sandbox_fixture.hpp"

namespace corvel::quarn::sandbox {
namespace {

// Looks for a SandboxZonecfgError inside the general error and gives its message. When there is
// none, the fallback text carries the outer error's message, so a wrong kind of error fails the
// comparison with a readable difference instead of dereferencing null.
std::string message_of(const Error& error) {
  const auto* cause = error.find<SandboxZonecfgError>();
  return cause ? cause->message() : "not a sandbox error: " + error.message();
}

// One uuid names everything here: the dataset below the pool, the zone itself and the zone path.
// Changing how any of these is derived breaks a literal below.
TEST(SandboxZoneSpec, NamesItsDatasetZoneAndDisks) {
  auto spec = sample_spec();
  // The root disk is optional in the spec and must be set before the two expectations that
  // dereference it.
  spec.root_disk = SandboxRootDisk::for_zone(spec.pool, spec.uuid);
  EXPECT_EQ(spec.zfs_filesystem(), "zones/6c8f2c7e-1d3a-4b5e-9f00-0123456789ab");
  EXPECT_EQ(spec.zonename(), "6c8f2c7e-1d3a-4b5e-9f00-0123456789ab");
  EXPECT_EQ(spec.zonepath(), "/zones/6c8f2c7e-1d3a-4b5e-9f00-0123456789ab");
  EXPECT_EQ(spec.root_disk->dataset, "zones/6c8f2c7e-1d3a-4b5e-9f00-0123456789ab/disk0");
  EXPECT_EQ(spec.root_disk->raw_path(),
            "/dev/zvol/rdsk/zones/6c8f2c7e-1d3a-4b5e-9f00-0123456789ab/disk0");
  // The build disk takes the name disk1 beside the root's disk0, so both can exist below one
  // zone's dataset.
  EXPECT_EQ(build_disk_dataset("zones", ZONE), "zones/6c8f2c7e-1d3a-4b5e-9f00-0123456789ab/disk1");
  // The link name is a 29-character form, shorter than the 36 characters of the uuid. The literal
  // pins the encoding, so a change to it shows up here.
  EXPECT_EQ(spec.nic.vnic.str(), "sb6fdcsgoojp2vio5d76lzold4b_0");
}

// Both ends of the range are accepted: 64 and 65536 pass, while their outer neighbours 63 and
// 65537 are refused.
TEST(SandboxBuildDisk, TakesSixtyFourMibToSixtyFourGib) {
  for (uint64_t size : {64u, 65536u}) {
    auto disk = SandboxBuildDisk::for_zone("zones", ZONE, size);
    ASSERT_TRUE(disk) << size;
    EXPECT_EQ(disk->raw_path(), "/dev/zvol/rdsk/zones/6c8f2c7e-1d3a-4b5e-9f00-0123456789ab/disk1");
  }
  // The message repeats the refused size and both bounds; the upper neighbour below is only
  // checked for being refused.
  EXPECT_EQ(message_of(SandboxBuildDisk::for_zone("zones", ZONE, 63).error()),
            "a build disk of 63 MiB is out of range; it must be 64..=65536 MiB");
  EXPECT_FALSE(SandboxBuildDisk::for_zone("zones", ZONE, 65537));
}

TEST(SandboxNic, ForInstanceWantsALinkAndAnMtuAndNoAddress) {
  // The one acceptable request. Each refused request further down starts as a copy of it, so it
  // differs only in what its message complains about.
  const NicSpec bare{.mac = "02:08:20:0a:00:01", .nic_tag = "external0", .mtu = 9000};
  auto nic = SandboxNic::for_instance(ZONE, bare);
  // An assertion rather than an expectation, because the next statement dereferences the result.
  ASSERT_TRUE(nic) << nic.error().message();
  // Comparing the whole struct also pins what the request does not supply: the link name comes
  // from the zone's uuid, and the list of allowed addresses starts empty.
  EXPECT_EQ(*nic, (SandboxNic{.mac = "02:08:20:0a:00:01",
                              .nic_tag = "external0",
                              .vnic = VnicName::for_instance(ZONE),
                              .allowed_ips = {},
                              .mtu = 9000}));

  // Two addresses and a gateway together show how the message lists them: addresses first, in
  // their order, then gateways, joined by commas without spaces. A DHCP entry counts as an address
  // too.
  auto addressed = bare;
  addressed.addrs = {NicAddr{.kind = NicAddr::Kind::Net, .net = Cidr::parse("10.0.0.5/24").value()},
                     NicAddr{.kind = NicAddr::Kind::Dhcp}};
  addressed.gateways = {IpAddr::parse("10.0.0.1").value()};
  // This copy lacks both the link and the mtu, yet the expected message names only the link, which
  // fixes the order of the two checks. The next copy keeps its link so that the mtu check is
  // reached.
  auto unlinked = bare;
  unlinked.nic_tag.reset();
  unlinked.mtu.reset();
  auto no_mtu = bare;
  no_mtu.mtu.reset();
  const std::pair<NicSpec, std::string_view> refused[] = {
      {addressed,
       "the sandbox net must carry no address or gateway; found 10.0.0.5/24,dhcp,10.0.0.1"},
      {unlinked, "the sandbox net names no host link (nic_tag)"},
      {no_mtu, "the sandbox net names no mtu"},
  };
  for (const auto& [request, message] : refused) {
    EXPECT_EQ(message_of(SandboxNic::for_instance(ZONE, request).error()), message);
  }
}

// The JSON is compared as exact text, so key order counts, and an unset user must leave its key
// out rather than appear as null. Setting a root disk is what turns "initramfs" into "disk". The
// sandbox id is a different uuid from the zone's.
TEST(GuestBootSpec, NamesTheSandboxItsRootAndItsUser) {
  auto spec = sample_spec();
  EXPECT_EQ(record::to_json(spec.guest_boot_spec()),
            R"({"sandbox_id":"0b1c2d3e-4f50-4617-8293-a4b5c6d7e8f9","root":"initramfs"})");
  spec.root_disk = SandboxRootDisk::for_zone(spec.pool, spec.uuid);
  spec.user = "dev";
  EXPECT_EQ(record::to_json(spec.guest_boot_spec()),
            R"({"sandbox_id":"0b1c2d3e-4f50-4617-8293-a4b5c6d7e8f9","root":"disk","user":"dev"})");
}

TEST(SandboxLayout, EveryHostPathLiesBelowTheZoneRoot) {
  const auto root = ZoneRootFiles::for_zonepath("/zones/u");
  EXPECT_EQ(root.bhyve_zone, "/zones/u/root/bhyve.zone");
  // Unlike its neighbours this path has no /zones/u/root in front: it is not a host path but one
  // below /rt, the same place runtime_zone_path gives for "vmlinux".
  EXPECT_EQ(root.vmm_path, "/rt/bin/spindra");
  EXPECT_EQ(root.tmp_dir, "/zones/u/root/tmp");
  EXPECT_EQ(root.vsock, "/zones/u/root/tmp/sandbox.vsock");
  // Octal 1777 is world-writable with the sticky bit, so different users can create files there
  // but not remove each other's.
  EXPECT_EQ(root.tmp_mode, 01777u);
  EXPECT_EQ(root.tmp_uid, 8123u);
  EXPECT_EQ(root.tmp_gid, 8123u);
  const auto args = VmmArgsFiles::for_zonepath("/zones/u");
  EXPECT_EQ(args.dir, "/zones/u/root/vmm");
  EXPECT_EQ(args.args, "/zones/u/root/vmm/args");
  const auto desktop = DesktopFiles::for_zonepath("/zones/u");
  EXPECT_EQ(desktop.dir, "/zones/u/root/rdp");
  EXPECT_EQ(desktop.socket, "/zones/u/root/rdp/rdp.sock");
  EXPECT_EQ(desktop.cert, "/zones/u/root/rdp/cert.pem");
  EXPECT_EQ(desktop.key, "/zones/u/root/rdp/key.pem");
  EXPECT_EQ(desktop.password, "/zones/u/root/rdp/password");
  EXPECT_EQ(runtime_zone_path("vmlinux"), "/rt/vmlinux");
}

TEST(SandboxZonecfgError, EachCaseShowsItsMessage) {
  using E = SandboxZonecfgError;
  // The entries stand in the order of the variant's alternatives, which the loop below relies on.
  // Names and words are shown quoted and escaped, so a tab reads as \t and x"y as "x\"y". The
  // byte, word and display limits in the messages come from the error's own fields, as with 251
  // and 250.
  const std::pair<E, std::string_view> cases[] = {
      {{E::NetHasAddress{"10.0.0.5/24"}},
       "the sandbox net must carry no address or gateway; found 10.0.0.5/24"},
      {{E::NetWithoutNicTag{}}, "the sandbox net names no host link (nic_tag)"},
      {{E::NetWithoutMtu{}}, "the sandbox net names no mtu"},
      {{E::AttrNameUnderscore{"a_b"}},
       R"(zonecfg attr name "a_b" holds an underscore; zonecfg refuses it, use a dash)"},
      {{E::AttrValueTooLong{"x\"y", 251, 250}},
       R"(zonecfg attr "x\"y" value is 251 bytes; the cap is 250)"},
      {{E::KernelCmdlineWhitespace{"a b\tc"}},
       R"(kernel command line "a b\tc" holds whitespace; the bhyve brand splits bhyve-extra-opts on it)"},
      {{E::KernelCmdlineTooLong{2048, 2047}},
       "kernel command line is 2048 bytes; the guest kernel keeps 2047"},
      {{E::ArgsFileTooLarge{4097, 4096}},
       "spindra args file is 4097 bytes; spindra reads at most 4096"},
      {{E::ArgsFileTooManyWords{65, 64}},
       "spindra args file holds 65 words; spindra takes at most 64"},
      {{E::ArgsWordInvalid{"@x"}},
       R"(spindra args word "@x" is empty, names another @file, or holds a control or space character)"},
      {{E::BuildDiskWithoutRootDisk{}},
       "a build disk needs a root disk; the builder guest boots from /dev/vda"},
      {{E::BuildDiskSizeOutOfRange{63, 64, 65536}},
       "a build disk of 63 MiB is out of range; it must be 64..=65536 MiB"},
      {{E::ShapeTooSmall{}}, "a sandbox shape needs at least one vCPU and one MiB of memory"},
      {{E::DisplayOutOfRange{639, 480, 640, 480, 3840, 2160}},
       "display 639x480 is outside 640x480 to 3840x2160"},
      {{E::BootedEntryAllowsAddress{}},
       "a booted pool entry must allow no address before its take"},
      {{E::GuestBootSpecSerialize{"out of memory"}},
       "guest boot spec does not serialize: out of memory"},
      {{E::NoArgsFileToRestore{}},
       "the zone has no spindra args file to add --restore to; a zone made before the args file "
       "has no memory restore"},
      {{E::AlreadyRestoring{"/var/snaps/s1"}}, "the zone already restores from /var/snaps/s1"},
      {{E::RestorePathNotPlain{"a b"}}, R"("a b" is not a plain absolute path to restore from)"},
      {{E::DesktopNoMemoryRestore{}},
       "a desktop zone has no memory restore: its display devices keep no saved state"},
  };
  // A new alternative in the variant stops the build until it has a case here.
  static_assert(std::size(cases) == std::variant_size_v<decltype(E::kind)>);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& [error, message] = cases[i];
    // With the counts equal, matching each position to its variant index proves that every
    // alternative occurs exactly once; the count alone would let a duplicate hide a gap.
    EXPECT_EQ(error.kind.index(), i);
    // Goes through sandbox_error, so it also checks that wrapping the case in the general error
    // keeps the message.
    EXPECT_EQ(sandbox_error(error.kind).message(), message);
  }
}

// Reads and validates in two stages. The "unread: " prefix keeps a manifest that does not parse
// apart from one that parses but breaks a rule.
std::string validation_of(std::string_view json) {
  auto manifest = record::from_json<RuntimeBundleManifest>(json);
  if (!manifest) return "unread: " + manifest.error().message();
  auto valid = manifest->validate();
  return valid ? "valid" : valid.error().message();
}

TEST(RuntimeBundleManifest, WantsItsStampsAndThreeGoodDigests) {
  const std::string good(64, 'a');
  // Builds the JSON by hand so that entries can be left out or malformed. Values go in unescaped
  // and so must hold no quotes or backslashes. Doubled braces are how fmt writes a literal one.
  const auto manifest = [&](std::string_view stamp, std::string_view rev,
                            std::vector<std::pair<std::string, std::string>> digests) {
    std::string members;
    for (const auto& [entry, digest] : digests) {
      // The separator is empty only while nothing has been added, so the first entry gets no
      // leading comma.
      members += fmt::format(R"({}"{}":"{}")", members.empty() ? "" : ",", entry, digest);
    }
    return fmt::format(R"({{"stamp":"{}","rev":"{}","digests":{{{}}}}})", stamp, rev, members);
  };
  const auto all = [&](std::string spindra, std::string vmlinux, std::string initrd) {
    return std::vector<std::pair<std::string, std::string>>{
        {"bin/spindra", spindra}, {"vmlinux", vmlinux}, {"initrd", initrd}};
  };
  // An entry nobody requires still has its digest checked, so an extra file with a malformed
  // digest spoils an otherwise valid manifest.
  auto with_readme = all(good, good, good);
  with_readme.emplace_back("README", "abc");
  // Several cases break two rules at once to fix which is reported: an empty stamp before an empty
  // rev, a missing `initrd` before the malformed `vmlinux`, and `bin/spindra` before `initrd`. The
  // last four vary one digest: uppercase, 63 characters, 65 characters, and 64 with a leading
  // space. All are refused, so neither case folding nor trimming takes place.
  const struct {
    std::string json;
    std::string_view outcome;
  } cases[] = {
      {manifest("20260101", "r1", all(good, good, good)), "valid"},
      {manifest("", "", all(good, good, good)), "the bundle manifest has an empty `stamp`"},
      {manifest("s", "", all(good, good, good)), "the bundle manifest has an empty `rev`"},
      {manifest("s", "r", {}), "the bundle manifest names no digest for `bin/spindra`"},
      {manifest("s", "r", {{"bin/spindra", good}, {"vmlinux", "xyz"}}),
       "the bundle manifest names no digest for `initrd`"},
      {manifest("s", "r", all("bad", good, "bad")),
       "the digest for `bin/spindra` is not a lowercase hex sha256"},
      {manifest("s", "r", all(good, "zz", good)),
       "the digest for `vmlinux` is not a lowercase hex sha256"},
      {manifest("s", "r", with_readme), "the digest for `README` is not a lowercase hex sha256"},
      {manifest("s", "r", all(good, good, std::string(64, 'A'))),
       "the digest for `initrd` is not a lowercase hex sha256"},
      {manifest("s", "r", all(good, good, std::string(63, 'a'))),
       "the digest for `initrd` is not a lowercase hex sha256"},
      {manifest("s", "r", all(good, good, std::string(65, 'a'))),
       "the digest for `initrd` is not a lowercase hex sha256"},
      {manifest("s", "r", all(good, good, " " + std::string(63, 'a'))),
       "the digest for `initrd` is not a lowercase hex sha256"},
  };
  for (const auto& c : cases) EXPECT_EQ(validation_of(c.json), c.outcome) << c.json;
  // An array cannot be read as the manifest, so this fails in the first stage. Only the struct's
  // name is looked for, which leaves the rest of the reader's wording free to change.
  EXPECT_TRUE(validation_of("[]").contains("struct RuntimeBundleManifest"));
}

}  // namespace
}  // namespace corvel::quarn::sandbox
