#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "corvel-base/file.hpp"
#include "corveladm/identity/issuer.hpp"
#include "support/standin.hpp"

namespace corveladm {
namespace {

/// The children of this process, running or not yet reaped, whose program is `name`.
int children_named(std::string_view name) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string pid, comm, state, parent;
    if (stat >> pid >> comm >> state >> parent && comm == fmt::format("({})", name) &&
        parent == std::to_string(::getpid()))
      ++count;
  }
  return count;
}

TEST(GzMdnsPublisher, TheNameResolvesWhileItLivesAndTheChildGoesWithIt) {
  GzMdnsPublisher publisher(corvel::open_host().value());
  {
    auto publication = publisher.publish("corvel.local", *Ipv4Addr::parse("192.168.7.20"));
    ASSERT_TRUE(publication) << publication.error().joined();
    EXPECT_EQ(children_named("dns-sd"), 1);
  }
  // Reaped as well as killed: not even a zombie is left.
  EXPECT_EQ(children_named("dns-sd"), 0);
  EXPECT_EQ(corvel::testing::fake_calls("dns-sd"),
            std::vector<std::string>{
                R"(["-P", "corveladm-rename", "_http._tcp", "local", "8090", "corvel.local", )"
                R"("192.168.7.20"])"});
}

}  // namespace
}  // namespace corveladm
