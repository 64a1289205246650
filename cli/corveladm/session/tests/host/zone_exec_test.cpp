#include "corveladm/session/zone_exec.hpp"

#include <gmock/gmock.h>

#include "corveld-quarn/backend/host.hpp"
#include "corveld-quarn/zonecfg/script.hpp"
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

TEST(ZoneHosts, AZoneIsHereOnlyWhenItsAliasAndIdMatch) {
  const Uuid here = Uuid::parse("3f2a9c1e-0000-4000-8000-0000000000a1").value();
  const Uuid elsewhere = Uuid::parse("3f2a9c1e-0000-4000-8000-0000000000a2").value();
  const Uuid cn = Uuid::parse("3f2a9c1e-0000-4000-8000-0000000000c1").value();
  const Uuid bare_cn = Uuid::parse("3f2a9c1e-0000-4000-8000-0000000000c2").value();
  quarn::HostBackend host(corvel::open_host().value());
  ASSERT_TRUE(host.zonecfg(
      quarn::ZoneTarget::name(here.to_string()),
      fmt::format("create\nset zonepath=/zones/{}\nset uuid={}\nadd attr\nset name=alias\n"
                  "set type=string\nset value={}\nend\n",
                  here.to_string(), here.to_string(), quarn::base64_standard("fdb0"))));

  ZoneHosts hosts{
      .cns = {admin::CnView{.admin_ip = Ipv4Addr::parse("10.0.0.7").value(), .server_uuid = cn},
              admin::CnView{.server_uuid = bare_cn}},
      .gate = corvel::open_host().value()};
  EXPECT_FALSE(hosts.host_of({.alias = "fdb0", .id = here}).value().remote());

  const auto remote = hosts.host_of({.alias = "fdb0", .host_cn_uuid = cn, .id = elsewhere});
  EXPECT_EQ(remote.value().location_str(), "10.0.0.7");
  EXPECT_EQ(hosts.host_of({.alias = "fdb0", .id = elsewhere}).error().message(),
            fmt::format("zone fdb0 ({}) has no hosting CN recorded", elsewhere));
  for (const Uuid& missing : {bare_cn, elsewhere}) {
    EXPECT_EQ(
        hosts.host_of({.alias = "fdb1", .host_cn_uuid = missing, .id = elsewhere})
            .error()
            .message(),
        fmt::format("zone fdb1 is on CN {} but that CN has no recorded admin IP to dial", missing));
  }
}

}  // namespace
}  // namespace corveladm
