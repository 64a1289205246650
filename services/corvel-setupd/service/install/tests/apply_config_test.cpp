#include "corvel-setupd/service/install/apply_config.hpp"

#include <gtest/gtest.h>

#include "corvel-config-core/canonical/canonical.hpp"

namespace corvel::setupd {
namespace {

TEST(ApplyConfig, CopiesShareTheStorageFlagAndNameTheStateFiles) {
  const ApplyConfig config{.state_dir = "/var/tmp/state"};
  ApplyConfig copy = config;
  copy.channel = "edge";
  copy.storage_started->store(true);
  EXPECT_TRUE(config.storage_started->load());
  EXPECT_FALSE(config.channel);
  EXPECT_EQ(config.answers_path(), "/var/tmp/state/answers.json");
  EXPECT_EQ(config.session_paths()[0], "/var/tmp/state/session-tokens");
  EXPECT_EQ(config.session_paths()[1], "/var/tmp/state/tls-key.pem");
  EXPECT_EQ(config.installed_corveladm, "/opt/corvel/bin/corveladm");
}

TEST(ApplyConfig, TheApprovedAnswersReplaceTheFileInCanonicalForm) {
  const auto dir = TempDir::create().value();
  const Path path = dir.path() / "answers.json";
  ASSERT_TRUE(write_atomic(path, std::string(10'000, 'x')));
  config::Answers answers;
  answers.config_version = "1";
  ASSERT_TRUE(write_answers(path, answers));
  const std::string written = read_file(path).value();
  EXPECT_EQ(written, config::canonicalize_answers(answers));
  ASSERT_TRUE(write_answers(path, answers));
  EXPECT_EQ(read_file(path).value(), written);

  const auto refused = write_answers(dir.path() / "missing" / "answers.json", answers);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message().starts_with("write the approved answers to "));
}

}  // namespace
}  // namespace corvel::setupd
