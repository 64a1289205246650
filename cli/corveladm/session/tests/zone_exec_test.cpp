#include "corveladm/session/zone_exec.hpp"

#include <cstdlib>

#include <gmock/gmock.h>

#include "corvel-base/environment.hpp"
#include "corvel-base/file.hpp"

namespace corveladm {
namespace {

const Uuid ZONE = Uuid::parse("3f2a9c1e-0000-4000-8000-000000000001").value();
const Host NODE = Host::node(Ipv4Addr::parse("10.0.0.5").value());

class ZoneExec : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("PATH", fmt::format("{}:{}", tools_.path(), path_).c_str(), 1);
    tool("ssh", R"(shift 10; test "$1" = root@10.0.0.5 && test $# = 2 && exec sh -c "$2")");
  }
  void TearDown() override { ::setenv("PATH", path_.c_str(), 1); }

  void tool(std::string_view name, std::string_view script) {
    write_atomic(tools_.path() / name, fmt::format("#!/bin/sh\n{}\n", script), 0755).value();
  }

  TempDir tools_ = TempDir::create().value();
  std::string path_ = env_var("PATH").value();
};

// This machine's own global zone is reached only inside the stand-in host: see tests/host/.

TEST_F(ZoneExec, EveryWordArrivesLiterallyOverSsh) {
  tool("zlogin", R"(printf '<%s>' "$@")");
  const auto output = zone_exec(NODE, ZONE, {"it's", "", "a b; $(id) `id`"}).value();
  EXPECT_EQ(checked_stdout(output, "zlogin").value(),
            fmt::format("<{}><it's><><a b; $(id) `id`>", ZONE));
}

TEST_F(ZoneExec, LargeInputNeitherDeadlocksNorKillsUs) {
  const std::string input(4 << 20, 'x');
  EXPECT_EQ(gz_exec(NODE, {"cat"}, input, std::nullopt, DOCUMENT_LIMIT).value().out.size(),
            input.size());
  // Past its cap, output ends the run as a failure.
  EXPECT_EQ(gz_exec(NODE, {"cat"}, input).error().message(),
            "cat printed more than 1048576 bytes and was stopped");
}

TEST_F(ZoneExec, AMetadataValueTravelsOnInputAndIsHiddenInErrors) {
  tool("quarn", R"({ echo "$@"; cat; printf ' a"b\n'; } >&2; exit 1)");
  EXPECT_EQ(set_metadata(NODE, ZONE, "key", "a\"b\n").error().message(),
            fmt::format("quarn update {0} (key) failed: update {0}\n"
                        R"({{"set_customer_metadata":{{"key":"<redacted>"}}}} <redacted>)",
                        ZONE));
}

}  // namespace
}  // namespace corveladm
