/*
 * Checks a guest's cloud-init seed in two stages: the texts derived from metadata, and the FAT16
 * image that packs them. The first stage compares strings directly. The second writes the image to
 * a temporary directory and has fsck.fat and the mtools programs read it back, so both packages
 * must be installed where the tests run.
 */
#include "corveld-quarn/seed.hpp"

#include <gmock/gmock.h>

#include "corvel-base/file.hpp"
#include "corvel-base/process.hpp"
#include "corvel-base/text.hpp"
#include "corvel-record/json.hpp"
#include "corveld-quarn/description.hpp"

namespace corvel::quarn {
namespace {

const Uuid U = Uuid::parse("8d0c2f6a-41b7-4e5c-9f13-5a7e2b9c04d1").value();

JsonMap map_of(std::string_view json) {
  return *record::from_json(json).value().as_object();
}

TEST(Seed, FilesComeFromTheMetadata) {
  const auto plain = seed_files({}, {}, U, "web01", "db");
  EXPECT_EQ(plain.meta_data,
            "# cloud-init meta-data\ninstance-id: 8d0c2f6a-41b7-4e5c-9f13-5a7e2b9c04d1\n"
            "local-hostname: web01\n");
  EXPECT_EQ(plain.user_data, "#cloud-config\n{}\n");
  // Thirteen characters of header, a newline, two braces and a newline make 17.
  EXPECT_EQ(plain.user_data.size(), 17);
  EXPECT_FALSE(plain.network_config || plain.vendor_data);
  // The host name falls back from the given name to the alias and then to the uuid. An empty name
  // still counts as given, so it yields an empty line and not "db".
  EXPECT_THAT(seed_files({}, {}, U, std::nullopt, "db").meta_data,
              testing::EndsWith("local-hostname: db\n"));
  EXPECT_THAT(seed_files({}, {}, U, "", "db").meta_data, testing::EndsWith("local-hostname: \n"));
  EXPECT_THAT(seed_files({}, {}, U, std::nullopt, std::nullopt).meta_data,
              testing::EndsWith(fmt::format("local-hostname: {}\n", U.to_string())));

  // Vendor data is read from the second map and the other three from the first; a key in the wrong
  // map has no effect. Strings are taken verbatim, while other values become compact JSON with
  // sorted keys, so 5 turns into "5".
  const auto given = seed_files(
      map_of(R"({"cloud-init:meta-data":"abc","cloud-init:user-data":{"b":[1,"x"],"a":null},
                 "cloud-init:network-config":5,"cloud-init:vendor-data":"ignored"})"),
      map_of(R"({"cloud-init:vendor-data":"vendor","cloud-init:user-data":"ignored"})"), U, "web01",
      std::nullopt);
  EXPECT_EQ(given, (SeedFiles{.meta_data = "abc",
                              .user_data = R"({"a":null,"b":[1,"x"]})",
                              .network_config = "5",
                              .vendor_data = "vendor"}));

  VmGetJson vm = VmGetJson::skeleton(U);
  vm.alias = "db";
  EXPECT_EQ(seed_files_of(vm), seed_files({}, {}, U, std::nullopt, "db"));

  EXPECT_EQ(nocloud_path(map_of(R"({"cloudinit_nocloud_path":"/dev/zvol/rdsk/z/d2"})")),
            "/dev/zvol/rdsk/z/d2");
  // A value that is not a string is treated like a missing key.
  EXPECT_FALSE(nocloud_path(map_of(R"({"cloudinit_nocloud_path":5})")));
  EXPECT_FALSE(nocloud_path({}));
}

/// What a tool of dosfstools or mtools says of the image.
std::string tool(std::vector<std::string> argv) {
  // MTOOLS_SKIP_CHECK relaxes the sanity checks mtools makes before it opens an image.
  const auto run =
      run_process({.argv = std::move(argv), .env = {{"MTOOLS_SKIP_CHECK", "1"}}, .timeout = 60s});
  // A failure is recorded without stopping the test, and shows the tool's output or the reason it
  // did not start.
  EXPECT_TRUE(run && run->status.success()) << (run ? run->out + run->err : run.error().message());
  return run ? run->out : "";
}

TEST(SeedImage, IsAFat16VolumeThatOtherToolsRead) {
  // The 5000 bytes need several clusters, which exercises a chain. The vendor data is present but
  // empty, which differs from being absent.
  const SeedFiles files{.meta_data = "instance-id: x\n",
                        .user_data = std::string(5000, 'u'),
                        .network_config = "version: 2\n",
                        .vendor_data = ""};
  const std::string image = seed_image::build(files).value();
  EXPECT_EQ(image.size(), 16 * 1024 * 1024);
  // Building twice must give identical bytes, so no clock or random value may enter the image.
  EXPECT_EQ(seed_image::build(files).value(), image);

  const auto dir = TempDir::create().value();
  const std::string path = dir.path() / "seed.img";
  write_atomic(path, image).value();

  const std::string checked = tool({"fsck.fat", "-n", path});
  // Clusters are 2 KiB: user-data takes three, meta-data and network-config one each, and the
  // empty vendor-data none, which makes 5. The fifth file counted is the volume label.
  EXPECT_THAT(checked, testing::EndsWith(": 5 files, 5/8167 clusters\n"));

  const std::string info = tool({"minfo", "-i", path, "::"});
  EXPECT_THAT(info, testing::HasSubstr("serial number: 43494441"));
  EXPECT_THAT(info, testing::HasSubstr("label=\"CIDATA     \""));
  EXPECT_THAT(info, testing::HasSubstr("disk type=\"FAT16   \""));

  const std::string listing = tool({"mdir", "-i", path, "::"});
  EXPECT_THAT(listing, testing::HasSubstr("Volume in drive : is CIDATA"));
  std::vector<std::string> names;
  for (const std::string_view line : lines(listing)) {
    // Only entries with the fixed timestamp are files; this skips the header and summary lines.
    // The long name follows the last space.
    if (line.contains("1980-01-01") && line.contains("0:00")) {
      names.emplace_back(line.substr(line.rfind(' ') + 1));
    }
  }
  EXPECT_THAT(names,
              testing::ElementsAre("meta-data", "network-config", "user-data", "vendor-data"));

  EXPECT_EQ(tool({"mtype", "-i", path, "::user-data"}), files.user_data);
  EXPECT_EQ(tool({"mtype", "-i", path, "::network-config"}), "version: 2\n");
  EXPECT_EQ(tool({"mtype", "-i", path, "::vendor-data"}), "");

  // Absent parts get no directory entry: two files and the label, with one cluster for each file.
  const auto fewer = seed_image::build({.meta_data = "m", .user_data = "u"}).value();
  write_atomic(path, fewer).value();
  EXPECT_THAT(tool({"fsck.fat", "-n", path}), testing::EndsWith(": 3 files, 2/8167 clusters\n"));
}

TEST(SeedImage, RefusesWhatDoesNotFit) {
  // The text alone, 17 MiB, is larger than the 16 MiB volume.
  const auto built = seed_image::build({.meta_data = std::string(17 * 1024 * 1024, 'm')});
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().message(), R"(no space left on the volume for "meta-data")");
}

}  // namespace
}  // namespace corvel::quarn
