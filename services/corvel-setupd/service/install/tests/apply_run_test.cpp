#include "corvel-setupd/service/install/apply_run.hpp"

#include <gtest/gtest.h>

namespace corvel::setupd {
namespace {

TEST(ApplyRun, GivesTheChildItsSourceAndTheIssuerAcceptanceLast) {
  ApplyConfig config{.state_dir = "/s", .channel = "edge"};
  EXPECT_EQ(apply::child_arguments(config, false),
            (std::vector<std::string>{"setup", "apply", "--answers=/s/answers.json", "--yes",
                                      "--channel=edge"}));
  config.image_dir = Path("/images");
  EXPECT_EQ(apply::child_arguments(config, true),
            (std::vector<std::string>{"setup", "apply", "--answers=/s/answers.json", "--yes",
                                      "--image-dir=/images", "--insecure-issuer"}));
}

TEST(ApplyRun, KeepsCorveladmOnlyWhereNothingElseIs) {
  auto dir = TempDir::create().value();
  const Path source = dir.path() / "corveladm";
  const Path target = dir.path() / "opt/corvel/bin/corveladm";
  ASSERT_TRUE(write_atomic(source, "program"));
  EXPECT_EQ(apply::install_corveladm(source, target).value(), apply::CorveladmInstall::InPlace);
  EXPECT_EQ(read_file(target).value(), "program");
  EXPECT_EQ(apply::install_corveladm(source, target).value(), apply::CorveladmInstall::InPlace);
  ASSERT_TRUE(write_atomic(target, "another"));
  EXPECT_EQ(apply::install_corveladm(source, target).value(), apply::CorveladmInstall::LeftAlone);
  EXPECT_EQ(read_file(target).value(), "another");
  EXPECT_TRUE(apply::install_corveladm(dir.path() / "missing", target)
                  .error()
                  .joined()
                  .starts_with(fmt::format("read {}/missing: ", dir.path().string())));
}

}  // namespace
}  // namespace corvel::setupd
