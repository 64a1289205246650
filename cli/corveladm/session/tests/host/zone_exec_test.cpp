#include "corveladm/session/zone_exec.hpp"

#include <gmock/gmock.h>

#include "support/standin.hpp"

namespace corveladm {
namespace {

using corvel::testing::fake_calls;
using corvel::testing::set_fake_state;

const Uuid ZONE = Uuid::parse("3f2a9c1e-0000-4000-8000-000000000001").value();
const Host LOCAL = Host::local(corvel::open_host().value());

TEST(LocalZoneExec, EveryWordArrivesLiterally) {
  set_fake_state("zlogin", fmt::format(R"({{"{}": [{{"argv": ["it's", "", "a b; $(id) `id`"],)"
                                       R"( "echo": "argv"}}]}})",
                                       ZONE));
  const auto output = zone_exec(LOCAL, ZONE, {"it's", "", "a b; $(id) `id`"}).value();
  EXPECT_EQ(checked_stdout(output, "zlogin").value(),
            fmt::format("<{}><it's><><a b; $(id) `id`>", ZONE));
}

TEST(LocalZoneExec, AnUnreadInputAndAMissingProgram) {
  const auto unread =
      gz_exec(LOCAL, {"sh", "-c", "echo ' no ' >&2; exit 3"}, std::string(4 << 20, 'x')).value();
  EXPECT_EQ(checked_stdout(unread, "probe").error().message(), "probe failed (exit status: 3): no");
  EXPECT_EQ(gz_exec(LOCAL, {"/missing", "x"}).error().message(), "spawn /missing x");
}

TEST(LocalZoneExec, AMetadataValueTravelsOnInput) {
  set_fake_state("quarn", fmt::format(R"({{"{}": {{}}}})", ZONE));
  ASSERT_TRUE(set_metadata(LOCAL, ZONE, "key", "a\"b\n"));
  EXPECT_THAT(fake_calls("quarn"),
              ::testing::ElementsAre(fmt::format(R"(["update", "{}"])", ZONE)));
}

}  // namespace
}  // namespace corveladm
