#include "corvel-cli-core/profile.hpp"

#include <cstdlib>

#include <gmock/gmock.h>

namespace corvel::cli::profile {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

constexpr App APP{.name = "example", .env_prefix = "EXAMPLE"};

class ProfileStore : public testing::Test {
 protected:
  ProfileStore() { setenv("EXAMPLE_CONFIG_DIR", base_.c_str(), 1); }
  ~ProfileStore() override {
    for (auto* name : {"EXAMPLE_CONFIG_DIR", "EXAMPLE_PROFILE", "XDG_CONFIG_HOME"}) unsetenv(name);
  }

  void put(const Path& relative, std::string_view text) {
    ASSERT_TRUE(make_directories((base_ / relative).parent_path()));
    ASSERT_TRUE(write_atomic(base_ / relative, text));
  }

  TempDir temporary_ = TempDir::create().take();
  Path base_ = temporary_.path() / "base";
};

TEST(ProfileName, IsShortAndCannotLeaveItsDirectory) {
  EXPECT_TRUE(check_profile_name("-_aZ9" + std::string(59, 'x')));
  for (std::string name : {"", "..", "a/b", "a b", "é"}) EXPECT_FALSE(check_profile_name(name));
  EXPECT_FALSE(check_profile_name(std::string(65, 'x')));
}

TEST_F(ProfileStore, LiesInTheUsersConfigurationDirectoryByDefault) {
  unsetenv("EXAMPLE_CONFIG_DIR");
  setenv("XDG_CONFIG_HOME", "/xdg", 1);
  EXPECT_EQ(*Config::path_of(APP, "work"), "/xdg/corvel/example/profiles/work/config.json");

  setenv("XDG_CONFIG_HOME", "relative", 1);
  EXPECT_THAT(Config::base_dir(APP)->string(), testing::EndsWith("/.config/corvel/example"));
}

TEST_F(ProfileStore, SelectsByVariableThenMarker) {
  EXPECT_EQ(*Config::path(APP), base_ / "config.json");

  ASSERT_TRUE(Config::use_profile(APP, "work"));
  EXPECT_EQ(*read_file(base_ / "profile"), "work\n");
  EXPECT_EQ(*Config::current_profile(APP), "work");

  setenv("EXAMPLE_PROFILE", "lab", 1);
  EXPECT_EQ(*Config::current_profile(APP), "lab");
  setenv("EXAMPLE_PROFILE", " lab", 1);
  EXPECT_FALSE(Config::current_profile(APP));
  unsetenv("EXAMPLE_PROFILE");

  put("profile", " \n");
  EXPECT_EQ(*Config::stored_profile(APP), "");
  EXPECT_EQ(Config::current_profile(APP).error().message(),
            "profile name \"\" must be letters, digits, `-`, or `_` (at most 64)");

  ASSERT_TRUE(Config::use_profile(APP, "default"));
  EXPECT_EQ(*Config::stored_profile(APP), std::nullopt);
}

// In a child process, because the override cannot be taken back.
TEST_F(ProfileStore, KeepsTheFirstOverride) {
  auto override_twice = [] {
    setenv("EXAMPLE_PROFILE", "lab", 1);
    set_profile("../first");
    set_profile("second");
    _exit(*Config::current_profile(APP) == "../first" && !Config::load(APP) ? 0 : 1);
  };
  EXPECT_EXIT(override_twice(), testing::ExitedWithCode(0), "");
}

TEST_F(ProfileStore, ListsProfilesThatHaveADocument) {
  EXPECT_THAT(*Config::profiles(APP), ElementsAre());
  for (auto* name : {"z", "a", "B"}) put(Path("profiles") / name / "config.json", "");
  put("profiles/empty/other", "");
  put("config.json", "");
  EXPECT_THAT(*Config::profiles(APP), ElementsAre("default", "B", "a", "z"));
}

TEST_F(ProfileStore, SavesPrivatelyWhatItLoaded) {
  put("config.json", R"({"extra": 1, "endpoint": "https://dc", "tokens": {
    "access_token": "a", "refresh_token": "r", "access_expires_at": "2026-03-01T13:00:00.25+01:00",
    "refresh_expires_at": "2026-03-02T12:00:00Z"}})");
  ASSERT_TRUE(Config::load(APP).value()->save(APP));

  EXPECT_EQ(*read_file(base_ / "config.json"), R"({
  "endpoint": "https://dc",
  "tokens": {
    "provider": {
      "kind": "corveld"
    },
    "access_token": "a",
    "refresh_token": "r",
    "access_expires_at": "2026-03-01T12:00:00.250Z",
    "refresh_expires_at": "2026-03-02T12:00:00Z"
  },
  "project": null
})");
  EXPECT_EQ(std::filesystem::status(base_ / "config.json").permissions(),
            std::filesystem::perms{OWNER_ONLY});

  EXPECT_TRUE(Config::remove(APP) && Config::remove(APP));
  EXPECT_FALSE(Config::load(APP)->has_value());
}

TEST_F(ProfileStore, SaysWhyADocumentIsUnfit) {
  for (auto [provider, reason] : std::initializer_list<std::pair<const char*, const char*>>{
           {R"({"issuer": "i", "kind": "duzazadov"})", "missing field `client_id`"},
           {R"({"kind": "Corveld"})", "`Corveld`, expected `corveld` or `duzazadov`"},
           {"null", "expected internally tagged enum TokenProvider"},
       }) {
    put("config.json", fmt::format(R"({{"tokens": {{"provider": {}}}}})", provider));
    Error error = Config::load(APP).error();
    EXPECT_EQ(error.message(), fmt::format("parse config at {}/config.json", base_));
    EXPECT_THAT(error.joined(), HasSubstr(reason));
  }
}

}  // namespace
}  // namespace corvel::cli::profile
