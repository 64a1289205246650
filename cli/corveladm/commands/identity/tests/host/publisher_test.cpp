/*
 * Publishes a name through the host publisher, then checks that the child process behind it is
 * alive while the publication is held and gone once the inner scope ends.
 */
#include <cerrno>

#include <gtest/gtest.h>
#include <signal.h>

#include "corvel-base/file.hpp"
#include "corveladm/commands/identity/issuer.hpp"
#include "support/standin.hpp"

namespace corveladm {
namespace {

// Signal 0 delivers nothing and only probes the pid. A refusal such as EPERM still means that the
// process exists, so only ESRCH counts as dead.
bool alive(int pid) {
  return ::kill(pid, 0) == 0 || errno != ESRCH;
}

TEST(GzMdnsPublisher, TheNameResolvesWhileItLivesAndTheChildGoesWithIt) {
  GzMdnsPublisher publisher(corvel::open_host().value());
  int pid = 0;
  {
    auto publication = publisher.publish("corvel.local", *Ipv4Addr::parse("192.168.7.20"));
    ASSERT_TRUE(publication) << publication.error().joined();
    pid = dynamic_cast<GzMdnsPublication&>(**publication).pid();
    EXPECT_TRUE(alive(pid));
  }
  // Reaped as well as killed: not even a zombie is left.
  EXPECT_FALSE(alive(pid));
  EXPECT_EQ(corvel::testing::fake_calls("dns-sd"),
            std::vector<std::string>{
                R"(["-P", "corveladm-rename", "_http._tcp", "local", "8090", "corvel.local", )"
                R"("192.168.7.20"])"});
}

}  // namespace
}  // namespace corveladm
