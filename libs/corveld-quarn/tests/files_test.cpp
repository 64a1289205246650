/*
 * Drives the code that reads and writes a zone's files, using real temporary directories, and
 * compares its output and error texts in full wherever the wording is settled. Each test builds
 * its own Zone, which lays out a zone path and a host folder side by side. Tests then plant
 * symlinks leading from the first into the second and check that a write is refused and that the
 * host folder keeps its names and contents. Expected JSON is spelled out byte by byte, apart from
 * one case where Python's json module serves as an independent reference.
 */
#include "corveld-quarn/files.hpp"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include "corvel-base/process.hpp"
#include "corvel-record/json.hpp"

namespace corvel::quarn {
namespace {

namespace fs = std::filesystem;

/// A zone path with a root of its own, and a folder beside it that must never change.
struct Zone {
  // This member has to stay first: the two paths below are built from dir.path(), and members are
  // initialised in the order they are declared.
  TempDir dir = TempDir::create().value();
  Path zonepath = dir.path() / "zones" / "u";
  Path outside = dir.path() / "host";

  Zone() {
    fs::create_directories(zonepath / "root");
    fs::create_directories(outside / "etc");
    // The word "root" is the marker that later checks look for, to show that no write went through
    // a link into this file.
    write_atomic(outside / "etc" / "passwd", "root").value();
  }

  // Names are relative to the folder, so lists from two Zones with different temporary directories
  // can be compared. They are sorted because directory iteration has no fixed order. Only names
  // are listed, so a changed file content needs a check of its own.
  std::vector<std::string> outside_files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(outside)) {
      names.push_back(fs::relative(entry.path(), outside));
    }
    std::ranges::sort(names);
    return names;
  }

  // The parameter hides the member of the same name. Folders are listed as well as files, which is
  // why "root" turns up among the expected names for a zone path.
  std::vector<std::string> files_below(const Path& dir) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      names.push_back(fs::relative(entry.path(), dir));
    }
    std::ranges::sort(names);
    return names;
  }
};

// fs::status follows symlinks, so for a link this is the mode of its target. The set-id and sticky
// bits are included, so an equality check also proves that those are clear.
unsigned mode_of(const Path& path) {
  return static_cast<unsigned>(fs::status(path).permissions());
}

// The code travels as one argument word with no shell between, so it needs no quoting, and the
// input arrives on standard input. A failed run is recorded without ending the test, and the
// caller still gets a string to compare.
std::string python(std::string_view code, const std::string& input) {
  const auto run =
      run_process({.argv = {"python3", "-c", std::string(code)}, .input = input, .timeout = 60s});
  EXPECT_TRUE(run && run->status.success()) << (run ? run->err : run.error().message());
  return run ? run->out : "";
}

TEST(Files, WriteAndRenameReplacesThroughAFreshSibling) {
  Zone zone;
  const Path target = zone.zonepath / "file";
  // The sibling's name carries the process id, so process 42 would use "file.42.tmp". It sits in
  // the target's own folder, which keeps the final rename within one filesystem.
  EXPECT_EQ(tmp_sibling(target), zone.zonepath / fmt::format("file.{}.tmp", ::getpid()));

  ASSERT_TRUE(write_and_rename(target, ""));
  EXPECT_EQ(read_file(target).value(), "");
  // This write replaces an existing file, so the mode check below shows that the requested mode
  // reaches the file that takes its place.
  ASSERT_TRUE(write_and_rename(target, "new", OWNER_ONLY));
  EXPECT_EQ(read_file(target).value(), "new");
  EXPECT_EQ(mode_of(target), OWNER_ONLY);

  // A stale sibling, even a link to a host file, is removed and never written through.
  fs::create_symlink(zone.outside / "etc" / "passwd", tmp_sibling(target));
  ASSERT_TRUE(write_and_rename(target, "again"));
  EXPECT_EQ(read_file(target).value(), "again");
  EXPECT_EQ(read_file(zone.outside / "etc" / "passwd").value(), "root");
  // The exact list also proves that no temporary sibling stays behind after three writes; "root"
  // is the folder that Zone made.
  EXPECT_THAT(zone.files_below(zone.zonepath), testing::ElementsAre("file", "root"));

  // The folder does not exist, so creating the sibling is what fails, and the error names the
  // temporary path rather than the target.
  const auto missing = write_and_rename(zone.zonepath / "none" / "file", "x");
  EXPECT_EQ(missing.error().message(), fmt::format("io {}: No such file or directory (os error 2)",
                                                   tmp_sibling(zone.zonepath / "none" / "file")));
}

// Covers a link to a folder inside the zone, a link as the last component, and a link that stands
// for the zone path itself.
TEST(Files, NoSymlinkEscape) {
  Zone zone;
  fs::create_directory_symlink(zone.outside / "etc", zone.zonepath / "root" / "etc");
  fs::create_symlink(zone.outside / "etc" / "passwd", zone.zonepath / "root" / "passwd");
  fs::create_directory_symlink(zone.zonepath, zone.dir.path() / "zones" / "link");
  const Path& z = zone.zonepath;

  // The second member names the component that must be refused, or is empty when the path must
  // pass. Components that do not exist yet pass, and so does the zone path itself. The check
  // reports the first link it meets, so root/etc/hostname.net0 is refused at root/etc. A ".."
  // stays in the reported path as it was written.
  const std::pair<Path, std::string> cases[] = {
      {z / "root/var/svc/provisioning", ""},
      {z, ""},
      {zone.dir.path() / "zones/link/root/x", ""},
      {z / "root/etc", fmt::format("{}/root/etc", z)},
      {z / "root/etc/hostname.net0", fmt::format("{}/root/etc", z)},
      {z / "root/passwd", fmt::format("{}/root/passwd", z)},
      {z / "root/../root/etc", fmt::format("{}/root/../root/etc", z)},
  };
  for (const auto& [target, link] : cases) {
    // The target must lie under the zone path it is checked against, so the case that goes through
    // zones/link needs that link as its zone path. It passes, which shows that a link in the zone
    // path itself is accepted.
    const Path zonepath =
        target.native().find("/link") != std::string::npos ? zone.dir.path() / "zones" / "link" : z;
    const auto checked = assert_no_symlink_escape(zonepath, target);
    if (link.empty()) {
      EXPECT_TRUE(checked) << target << ": " << checked.error().message();
    } else {
      EXPECT_EQ(checked.error().message(),
                fmt::format("invalid payload: refusing to write through symlinked path component "
                            "{} (possible image escape)",
                            link));
    }
  }
  // The text "zones/uv" begins with "zones/u", yet it is a different folder. This holds the check
  // to comparing whole components instead of characters.
  EXPECT_EQ(assert_no_symlink_escape(z, zone.dir.path() / "zones/uv/x").error().message(),
            fmt::format("invalid payload: internal: {}/zones/uv/x is not under zonepath {}",
                        zone.dir.path(), z));
}

TEST(Files, ReadsAZoneConfigurationFileWithinItsLimit) {
  Zone zone;
  const Path file = zone.zonepath / "metadata.json";
  // The limit is inclusive: a file of exactly this size is read in full, and one byte more is
  // refused. The message gives the limit as 8388608, which is 8 * 1024 * 1024.
  write_atomic(file, std::string(METADATA_FILE_LIMIT, 'x')).value();
  EXPECT_EQ(read_metadata_file(file).value().size(), METADATA_FILE_LIMIT);
  write_atomic(file, std::string(METADATA_FILE_LIMIT + 1, 'x')).value();
  EXPECT_EQ(read_metadata_file(file).error().message(),
            fmt::format("invalid payload: {} is larger than 8388608 bytes", file));

  // An ordinary blocking open of a FIFO for reading waits until a writer appears, and none does
  // here. The reader must therefore reach its refusal without such a wait, or the test would hang.
  ASSERT_EQ(::mkfifo((zone.zonepath / "fifo").c_str(), 0600), 0);
  for (const Path& odd : {zone.zonepath / "fifo", zone.zonepath / "root"}) {
    EXPECT_EQ(read_metadata_file(odd).error().message(),
              fmt::format("invalid payload: {} is not a regular file", odd));
  }
  fs::create_symlink(zone.outside / "etc" / "passwd", zone.zonepath / "link");
  // Only the start of the message is checked, so the operating system's wording for a refused link
  // is left open.
  EXPECT_THAT(read_metadata_file(zone.zonepath / "link").error().message(),
              testing::StartsWith(fmt::format("io {}/link: ", zone.zonepath)));
}

TEST(Files, PrettyTextIsWhatPythonWrites) {
  // The input has its keys out of order and mixes the cases where JSON writers tend to differ:
  // fractions, the largest unsigned 64-bit integer, control characters, text outside ASCII, empty
  // containers and an empty key.
  const auto value =
      record::from_json(R"({"b": [1, -2, 2.5, 0.1, 18446744073709551615, true, null, [], {}],
      "a": {"z": "\"\\\n\t\u0001\u001f é 😀", "y": {"x": [{"k": "v"}]}}, "": 0})")
          .value();
  // Python is told to sort keys, indent by two and leave non-ASCII text unescaped, and end=''
  // drops the line feed that print would add. These settings define the layout to_pretty must
  // keep.
  const std::string sorted = python(
      "import json,sys; print(json.dumps(json.load(sys.stdin), sort_keys=True, indent=2, "
      "ensure_ascii=False), end='')",
      record::to_json(value));
  EXPECT_EQ(to_pretty(value), sorted);
  EXPECT_EQ(to_pretty(JsonMap{}), "{}");
}

TEST(ZoneFiles, CreateConfigStartsAFreshPrivateFolder) {
  Zone zone;
  const Path config = zone.zonepath / "config";
  fs::create_directories(config);
  // This file must be gone from the listing below, so whatever the config folder held before does
  // not survive the call.
  write_atomic(config / "stray", "old").value();

  const JsonMap customer{{"user-script", "#!/bin/sh"}, {"a", 1}};
  const JsonMap internal{{"cloudinit_datasource", "nocloud"}};
  ASSERT_TRUE(write_create_config(zone.zonepath, customer, internal, JsonMap{},
                                  JsonMap{{"10.0.0.0/8", "10.0.0.1"}}));
  EXPECT_THAT(zone.files_below(config),
              testing::ElementsAre("metadata.json", "routes.json", "tags.json"));
  EXPECT_EQ(read_file(config / "tags.json").value(), "{}\n");
  EXPECT_EQ(read_file(config / "routes.json").value(), "{\n  \"10.0.0.0/8\": \"10.0.0.1\"\n}");
  // Keys within each map come out sorted, with "a" before "user-script" although it was given
  // second. The two outer keys keep a fixed order with internal_metadata first, which is not the
  // alphabetical one.
  EXPECT_EQ(
      read_file(config / "metadata.json").value(),
      "{\n  \"internal_metadata\": {\n    \"cloudinit_datasource\": \"nocloud\"\n  },\n"
      "  \"customer_metadata\": {\n    \"a\": 1,\n    \"user-script\": \"#!/bin/sh\"\n  }\n}");
  for (const char* name : {"metadata.json", "routes.json", "tags.json"}) {
    EXPECT_EQ(mode_of(config / name), OWNER_ONLY) << name;
  }

  // A second call over the existing folder also succeeds, and empty maps are written as {} under
  // their keys, not left out.
  ASSERT_TRUE(write_create_config(zone.zonepath, {}, {}, {}, {}));
  EXPECT_EQ(read_file(config / "metadata.json").value(),
            "{\n  \"internal_metadata\": {},\n  \"customer_metadata\": {}\n}");
}

TEST(ZoneFiles, UpdatesCustomerMetadataInPlace) {
  Zone zone;
  const Path file = zone.zonepath / "config" / "metadata.json";
  ASSERT_TRUE(write_create_config(zone.zonepath, {{"keep", 1}, {"change", 1}}, {{"i", 1}}, {}, {}));
  // A null is stored as a value and does not remove the key. Keys the update does not mention,
  // such as "keep", stay. The rewritten file has its outer keys sorted, so customer_metadata now
  // comes first, unlike in the file that create wrote.
  ASSERT_TRUE(update_customer_metadata(zone.zonepath, {{"change", 2}, {"gone", nullptr}}));
  EXPECT_EQ(read_file(file).value(),
            "{\n  \"customer_metadata\": {\n    \"change\": 2,\n    \"gone\": null,\n"
            "    \"keep\": 1\n  },\n  \"internal_metadata\": {\n    \"i\": 1\n  }\n}");
  EXPECT_EQ(mode_of(file), OWNER_ONLY);

  // The second string is either the new file text or the error. A missing customer_metadata is
  // added and the unknown key "x" is carried over, while a customer_metadata that is present but
  // null is refused.
  const std::pair<const char*, std::string> cases[] = {
      {R"({"internal_metadata":{},"x":[1]})",
       "{\n  \"customer_metadata\": {\n    \"k\": \"v\"\n  },\n  \"internal_metadata\": {},\n"
       "  \"x\": [\n    1\n  ]\n}"},
      {"[]", fmt::format("invalid payload: {} is not a JSON object", file)},
      {R"({"customer_metadata":null})",
       fmt::format("invalid payload: {}: customer_metadata is not a JSON object", file)},
      {"{", fmt::format("invalid payload: parse {}: EOF while parsing an object at line 1 column 1",
                        file)},
  };
  for (const auto& [before, after] : cases) {
    write_atomic(file, before).value();
    const auto updated = update_customer_metadata(zone.zonepath, {{"k", "v"}});
    EXPECT_EQ(updated ? read_file(file).value() : updated.error().message(), after) << before;
    // A refused update must leave the file byte for byte as it was.
    if (!updated) EXPECT_EQ(read_file(file).value(), before);
  }
}

// The words "dhcp" and "addrconf" select those address kinds; any other word must parse as an
// address with a prefix length.
NicSpec nic(std::string interface, std::vector<std::string> addrs, bool primary,
            std::vector<std::string> gateways = {}) {
  NicSpec spec{.interface = std::move(interface), .primary = primary};
  for (const auto& addr : addrs) {
    spec.addrs.push_back(addr == "dhcp"       ? NicAddr::dhcp()
                         : addr == "addrconf" ? NicAddr::addrconf()
                                              : NicAddr::of(Cidr::parse(addr).value()));
  }
  for (const auto& gateway : gateways) spec.gateways.push_back(IpAddr::parse(gateway).value());
  return spec;
}

TEST(ZoneFiles, NetworkFilesFollowTheFirstPrimaryNic) {
  Zone zone;
  const Path etc = zone.zonepath / "root" / "etc";
  // Both net1 and net2 are primary, but only net1's gateways reach defaultrouter and only net1
  // gets a dhcp file. net2 still gets a hostname file for its static address. net0 and net3 leave
  // no file at all.
  const std::vector<NicSpec> nics = {
      nic("net0", {"dhcp"}, false),
      nic("net1", {"10.0.0.5/24", "fd00::5/64", "addrconf", "dhcp"}, true, {"10.0.0.1", "fd00::1"}),
      nic("net2", {"dhcp", "192.168.0.2/16"}, true, {"192.168.0.1"}),
      nic("net3", {}, false),
  };
  // A umask of 077 would take the group and other bits from a newly created file, so the mode
  // check below proves that the writer sets its mode regardless. The umask belongs to the whole
  // process, so it is put back before an assertion can leave the test.
  const mode_t old_umask = ::umask(077);
  const auto written = write_zone_netfiles(zone.zonepath, nics, "web01");
  ::umask(old_umask);
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_THAT(zone.files_below(etc),
              testing::ElementsAre("addrconf.net1", "defaultrouter", "dhcp.net1", "hostname.net1",
                                   "hostname.net2", "nodename"));
  // Only the static addresses become lines here; "dhcp" and "addrconf" show up as files of their
  // own.
  EXPECT_EQ(read_file(etc / "hostname.net1").value(), "10.0.0.5/24 up\nfd00::5/64 up\n");
  EXPECT_EQ(read_file(etc / "defaultrouter").value(), "10.0.0.1\nfd00::1\n");
  EXPECT_EQ(read_file(etc / "nodename").value(), "web01\n");
  EXPECT_EQ(read_file(etc / "dhcp.net1").value(), "");
  EXPECT_EQ(mode_of(etc / "nodename"), WORLD_READABLE);

  // An empty host name still produces a nodename file, holding just the line feed.
  ASSERT_TRUE(write_zone_netfiles(zone.zonepath, {nic("net0", {"dhcp"}, true)}, ""));
  EXPECT_EQ(read_file(etc / "nodename").value(), "\n");

  // Nothing has made root/var/svc at this point, so the call has to create the folders as well as
  // the empty marker.
  ASSERT_TRUE(write_provisioning_marker(zone.zonepath));
  EXPECT_EQ(read_file(zone.zonepath / "root/var/svc/provisioning").value(), "");
}

TEST(ZoneFiles, WritesThroughALinkAreRefusedAndTheHostStaysAsItWas) {
  // The baseline comes from an untouched Zone that is gone by the end of this statement; relative
  // names make it valid for the Zones below.
  const auto before = Zone().outside_files();
  {
    Zone zone;
    fs::create_directory_symlink(zone.outside / "etc", zone.zonepath / "root" / "etc");
    EXPECT_THAT(write_zone_netfiles(zone.zonepath, {nic("net0", {"10.0.0.2/8"}, true)}, "x")
                    .error()
                    .message(),
                testing::HasSubstr("refusing to write through symlinked path component"));
    EXPECT_THAT(write_nodename(zone.zonepath, "x").error().message(),
                testing::HasSubstr("refusing to write through symlinked path component"));
    // A link put in place after the test: the walk from the zone path refuses it.
    EXPECT_THAT(write_beneath(zone.zonepath, zone.zonepath / "root/etc/passwd", "x", 0644)
                    .error()
                    .message(),
                testing::StartsWith(fmt::format("io {}/root/etc: ", zone.zonepath)));
    EXPECT_FALSE(mkdir_beneath(zone.zonepath, zone.zonepath / "root/etc/new"));
    EXPECT_EQ(zone.outside_files(), before);
    EXPECT_EQ(read_file(zone.outside / "etc" / "passwd").value(), "root");
  }
  {
    Zone zone;
    fs::create_directories(zone.zonepath / "root" / "etc");
    // Here the link is the file itself, not a folder above it. The var link below covers the
    // marker's path in the same way.
    fs::create_symlink(zone.outside / "etc" / "passwd", zone.zonepath / "root/etc/hostname.net0");
    fs::create_directory_symlink(zone.outside, zone.zonepath / "root" / "var");
    EXPECT_THAT(write_zone_netfiles(zone.zonepath, {nic("net0", {"10.0.0.2/8"}, true)}, "x")
                    .error()
                    .message(),
                testing::HasSubstr("symlinked path component"));
    // The space after "var" in the expected text pins the refusal to that very component, not to
    // something beneath it.
    EXPECT_THAT(write_provisioning_marker(zone.zonepath).error().message(),
                testing::HasSubstr(fmt::format("component {}/root/var ", zone.zonepath)));
    EXPECT_EQ(zone.outside_files(), before);
    EXPECT_EQ(read_file(zone.outside / "etc" / "passwd").value(), "root");
  }
}

}  // namespace
}  // namespace corvel::quarn
