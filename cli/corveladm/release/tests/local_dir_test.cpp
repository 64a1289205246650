/*
 * Checks how a local folder is read in place of a release channel: image manifests beside their
 * content, agent tarballs and the program's own tarball. Each test writes small files into a fresh
 * temporary folder and loads it. Where several files give the same name, the greatest version by
 * bytes is expected, not the greatest by number.
 */
#include "corveladm/release/local_dir.hpp"

#include <gtest/gtest.h>

#include "corveladm/release/self_update.hpp"

namespace corveladm::release {
namespace {

class LocalDir : public ::testing::Test {
 protected:
  void SetUp() override { dir_.emplace(TempDir::create().value()); }

  Path put(const std::string& name, std::string_view text = "") {
    const Path path = dir_->path() / name;
    EXPECT_TRUE(write_atomic(path, text));
    return path;
  }

  /// A manifest and its content.
  void image(const std::string& file, std::string_view json) {
    put(file + ".json", json);
    // The text is seven bytes long, the size that the first test expects for the image.
    put(file + ".zfs.gz", "content");
  }

  // Gives an empty string if loading succeeds. A search for the expected message then finds
  // nothing, so a missing refusal fails the test.
  std::string failure() const {
    const auto read = load_local_images(dir_->path());
    return read ? "" : read.error().joined();
  }

  std::optional<TempDir> dir_;
};

constexpr std::string_view UUID = "4f6b2a1e-0c3d-4e5f-8a9b-1c2d3e4f5a6b";

// JSON files that are no image manifest, such as an array or an object without a uuid, are skipped
// without an error. Both real manifests have the name "zone", so one entry is left.
TEST_F(LocalDir, ReadsManifestsBesideTheirContent) {
  image("a", fmt::format(R"({{"name":"zone","uuid":"{}","version":"1.9",
                              "tags":{{"data_format_version":"+007"}}}})",
                         UUID));
  image("b", fmt::format(R"({{"name":"zone","uuid":"{}","version":"1.10"}})", UUID));
  put("c.json", R"([1, 2])");
  put("d.json", R"({"name": "no uuid"})");
  put("notes.txt", "{}");

  const auto images = load_local_images(dir_->path()).value();
  ASSERT_EQ(images.size(), 1u);
  const auto& zone = images.at("zone");
  EXPECT_EQ(zone.stamp, "1.9");  // byte by byte, 1.10 comes first
  // The tag "+007" is text and reads as 7. No lowest readable version is given, so it takes the
  // same value.
  EXPECT_EQ(zone.data_format_version, 7u);
  EXPECT_EQ(zone.data_format_min_read, 7u);
  EXPECT_EQ(zone.size_bytes, 7u);
  // The URL holds the resolved path, so the expectation must resolve it too in case the temporary
  // folder lies behind a symbolic link.
  EXPECT_EQ(zone.content_url.to_string(),
            "file://" + std::filesystem::canonical(dir_->path() / "a.zfs.gz").string());
  EXPECT_TRUE(zone.sha256.empty());
}

// A manifest that is recognizably an image but has a bad value stops the load instead of being
// skipped. 4294967296 is 2^32, one more than 32 bits can hold. The platform image needs a format
// tag, while "zone" above loads without one. Both roles demand a lowest version above their own,
// and "a" is reported although "b" is written first.
TEST_F(LocalDir, RefusesWhatCannotBeInstalled) {
  struct Case {
    std::string json, message;
  } cases[] = {
      {R"({"name":"x","uuid":"nope"})", "bad image uuid nope"},
      {fmt::format(R"({{"name":"x","uuid":"{}","tags":{{"data_format_version":-1}}}})", UUID),
       "invalid `data_format_version` tag -1"},
      {fmt::format(R"({{"name":"x","uuid":"{}","tags":{{"data_format_version":"4294967296"}}}})",
                   UUID),
       "invalid `data_format_version` tag \"4294967296\""},
      {fmt::format(R"({{"name":"corvel-platform","uuid":"{}"}})", UUID),
       "has no `data_format_version` tag; refusing"},
      {fmt::format(R"({{"name":"x","uuid":"{}","tags":{{"role_data_formats":
                      {{"b":{{"version":0,"min_read":1}},"a":{{"version":2,"min_read":3}}}}}}}})",
                   UUID),
       "invalid `role_data_formats` contract for role `a`"},
  };
  for (const auto& [json, message] : cases) {
    // Each case overwrites the same file, so the folder holds one image and the failure belongs to
    // it.
    image("m", json);
    EXPECT_NE(failure().find(message), std::string::npos) << json << "\n" << failure();
  }
  // The manifest left over from the last case still has its bad role contract. That the missing
  // content is reported instead shows that it is checked first.
  std::filesystem::remove(dir_->path() / "m.zfs.gz");
  EXPECT_NE(failure().find("has no sibling content"), std::string::npos) << failure();
  EXPECT_NE(load_local_images(dir_->path() / "none").error().joined().find("reading --image-dir"),
            std::string::npos);
}

// The stamp is the text between the agent's name with its dash and ".tar.gz". Names without the
// dash or with another ending are skipped, but an empty stamp is accepted. "1.9" beats "1.10"
// because '9' is greater than '1' at the first difference.
TEST_F(LocalDir, FindsEachAgentsGreatestVersion) {
  put("corvelagent-1.9.tar.gz", "12");
  put("corvelagent-1.10.tar.gz");
  put("corvelagent.tar.gz");
  put("corvelagent-1.tgz");
  put("sandbox-runtime-.tar.gz");
  const auto agents = load_local_agents(dir_->path()).value();
  ASSERT_EQ(agents.size(), 2u);
  EXPECT_EQ(agents.at("corvelagent").stamp, "1.9");
  EXPECT_EQ(agents.at("corvelagent").size_bytes, 2u);
  EXPECT_EQ(agents.at("sandbox-runtime").stamp, "");
}

TEST_F(LocalDir, FindsTheProgramsGreatestStamp) {
  // An empty folder is a success without a tarball, not an error.
  EXPECT_EQ(find_local_tarball(dir_->path()).value(), std::nullopt);
  put("corveladm-10.tar.gz");
  put("corveladm-9.tar.gz");
  put("corveladm-x.tar.gz.part");
  put("other.tar.gz");
  // By bytes "9" is greater than "10". The unfinished ".part" file does not end in ".tar.gz" and
  // so does not compete, though "x" would be greater still.
  EXPECT_EQ(find_local_tarball(dir_->path()).value()->first, "9");
}

}  // namespace
}  // namespace corveladm::release
