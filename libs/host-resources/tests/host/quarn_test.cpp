// The zone engine behind RealHost, in the stand-in host: a zone resource creates a real zone and
// waits for what its guest serves.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gmock/gmock.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "corvel-base/descriptor.hpp"
#include "corvel-record/json.hpp"
#include "host-resources/live/real_host.hpp"
#include "host-resources/resources/zone.hpp"
#include "host-resources/setup.hpp"
#include "support/standin.hpp"

namespace host_resources::resources {
namespace {

namespace fs = std::filesystem;
using corvel::testing::set_fake_state;

// The dataset, its @final snapshot and the payload's image_uuid must all carry this one id, or the
// zone would have no image to start from.
constexpr std::string_view IMAGE = "0c8a5d0e-54a3-4f3a-9d43-8f6b2d1e7a10";

/// An HTTP server on a Unix socket at `path`, answering every request with `status`.
class SocketServer {
 public:
  SocketServer(fs::path path, int status) : path_(std::move(path)), status_(status) {
    // Started in the body, when the members serve() reads are already built.
    thread_ = std::thread([this] { serve(); });
  }
  // The flag has to go up before the join, since serve() leaves its loops only on seeing it. An
  // idle server looks about every 20 ms while waiting for the folder and every 50 ms while
  // accepting.
  ~SocketServer() {
    stop_ = true;
    thread_.join();
  }

 private:
  void serve() {
    // The socket's folder appears once the zone is installed.
    while (!stop_ && !fs::exists(path_.parent_path().parent_path())) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // For /zones/U/root/run/ready.sock the loop above waited for root, two levels up; run is
    // created here so that bind has a folder to put the socket in.
    fs::create_directories(path_.parent_path());
    corvel::Descriptor listener(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{.sun_family = AF_UNIX};
    // Copying one byte less than the array keeps the zero terminator from the initializer. A zone
    // socket path has 7 + 36 + 20 = 63 bytes, well within sun_path.
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    // A failed assertion returns from serve() and so ends only the server thread; the test itself
    // goes on.
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::listen(listener.get(), 8);
    // The receive timeout also bounds accept. Without it a server with no client would block
    // there, miss stop_ and hang the destructor's join.
    const timeval tick{.tv_sec = 0, .tv_usec = 50000};
    ::setsockopt(listener.get(), SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
    while (!stop_) {
      corvel::Descriptor peer(::accept(listener.get(), nullptr, nullptr));
      // No client came within the tick, so go round and look at stop_ again.
      if (!peer.is_open()) continue;
      char request[512];
      (void)::read(peer.get(), request, sizeof request);
      // The zero Content-Length marks the reply as complete with no body; the peer then closes at
      // the end of the loop pass.
      const auto reply = fmt::format("HTTP/1.1 {} Whatever\r\nContent-Length: 0\r\n\r\n", status_);
      (void)::write(peer.get(), reply.data(), reply.size());
    }
  }

  fs::path path_;
  int status_;
  // Written by the destroying thread and read by the server thread, hence atomic.
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

// The pool and image are made once for the suite and shared by its tests, so each test uses a zone
// id of its own.
class Bridge : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const RealHost host(corvel::open_host().value());
    // Order matters: the dataset needs the pool, and the snapshot needs the dataset.
    ASSERT_TRUE(host.run.run_cmd("/usr/sbin/zpool", {"create", "-f", "zones", "c1t0d0"}));
    ASSERT_TRUE(host.run.run_cmd("/usr/sbin/zfs", {"create", fmt::format("zones/{}", IMAGE)}));
    ASSERT_TRUE(
        host.run.run_cmd("/usr/sbin/zfs", {"snapshot", fmt::format("zones/{}@final", IMAGE)}));
    fs::create_directories("/var/run");
    set_fake_state("nictags", R"({"admin": {"local": true}})");
  }

  // The other tests of this program make their own pool.
  static void TearDownTestSuite() {
    for (const char* key : {"pools", "datasets", "zones", "guests"}) set_fake_state(key, "{}");
  }

  // Doubled braces are fmt's escape for literal ones. The alias is fixed to web, so two zones made
  // from this at the same time would share it.
  static corvel::record::Value payload(const std::string& uuid) {
    return corvel::record::from_json(
               fmt::format(R"({{"brand":"morlek-minimal","uuid":"{}","alias":"web",)"
                           R"("image_uuid":"{}","quota":5}})",
                           uuid, IMAGE))
        .value();
  }

  // Each test gets a new host object, while the pools and zones behind it persist.
  std::shared_ptr<RealHost> host_ = std::make_shared<RealHost>(corvel::open_host().value());
};

TEST_F(Bridge, AZoneResourceCreatesTheZoneWaitsForItsSocketAndThenPlansANoop) {
  const std::string uuid = "5b1e3a0c-7f2d-4c55-9a7e-0000000000b1";
  set_fake_state("guests", fmt::format(R"({{"{}": {{"outcome": "provisioned"}}}})", uuid));
  // Started before the zone exists, because apply returns only after the probe is answered and
  // nothing later could start it. The thread waits for the zone's root by itself.
  SocketServer server(fmt::format("/zones/{}/root/run/ready.sock", uuid), 204);

  setup::Setup setup;
  setup.root.add(zone::ZoneResource("web", payload(uuid), host_,
                                    UnixHttp{.socket = "/run/ready.sock", .path = "/ready"}));
  const auto applied = setup.apply(true);
  ASSERT_TRUE(applied) << applied.error().joined();
  EXPECT_EQ(*applied, setup::Outcome::Applied);

  const Uuid zone = Uuid::parse(uuid).value();
  EXPECT_EQ(host_->zone_lookup("web").value(), zone);
  EXPECT_TRUE(host_->zone_running(zone).value());
  EXPECT_EQ(host_->zone_image_uuid(zone).value(), Uuid::parse(IMAGE).value());

  // Planned again, the zone is there and ready: nothing to do.
  const auto again = setup.plan_changes(false).value();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_FALSE(again[0].has_changes());
  // The noop still leaves an entry naming the zone, so the set is not empty even though
  // has_changes() is false.
  EXPECT_EQ(again[0].changes.at(0).field, "zone");
  EXPECT_EQ(setup.apply(true).value(), setup::Outcome::NothingToDo);
  ASSERT_TRUE(host_->zone_delete(zone));
  // A deleted zone reads as not running, not as an error.
  EXPECT_FALSE(host_->zone_running(zone).value());
}

TEST_F(Bridge, AReadinessServerThatNeverAnswersEndsAtTheDeadline) {
  // Waiting moves this clock instead of real time, so the three-minute deadline passes without a
  // three-minute test.
  corvel::ManualClock clock;
  const RealHost host(corvel::open_host().value(), clock);
  const Uuid zone = Uuid::parse("5b1e3a0c-7f2d-4c55-9a7e-0000000000b2").value();
  const fs::path folder = fmt::format("/zones/{}/root/run", zone.to_string());
  // No zone is created here; the probe works from the path under /zones, so plain folders are
  // enough.
  fs::create_directories(folder);
  // Bound and never listening: every connection is refused.
  corvel::Descriptor mute(::socket(AF_UNIX, SOCK_STREAM, 0));
  sockaddr_un address{.sun_family = AF_UNIX};
  std::strncpy(address.sun_path, (folder / "ready.sock").c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(mute.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  const UnixHttp probe{.socket = "/run/ready.sock", .path = "/ready"};
  // One refused connection means not ready yet. It becomes an error only when zone_wait_ready runs
  // out of time.
  EXPECT_FALSE(host.zone_probe(zone, probe).value());
  EXPECT_EQ(host.zone_wait_ready(zone, probe).error().message(),
            fmt::format("timed out waiting for zone {} at /ready over {}/ready.sock",
                        zone.to_string(), folder.native()));
  EXPECT_GE(clock.monotonic(), std::chrono::seconds(180));
  // The five seconds above the 180 leave room for the last poll to overshoot the deadline.
  EXPECT_LT(clock.monotonic(), std::chrono::seconds(185));
}

TEST_F(Bridge, ALinkInTheZoneReadsAsMissing) {
  const Uuid zone = Uuid::parse("5b1e3a0c-7f2d-4c55-9a7e-0000000000b3").value();
  const fs::path root = fmt::format("/zones/{}/root", zone.to_string());
  fs::create_directories(root / "etc");
  std::ofstream("/etc/shadow") << "root:secret:::\n";
  fs::create_symlink("/etc/shadow", root / "etc/ready");
  // Two kinds of link are covered: etc/ready is a link as the last part of the path, hostetc a
  // link in the middle of it.
  fs::create_symlink("/etc", root / "hostetc");
  std::ofstream(root / "etc/plain") << "  ok\n";

  EXPECT_EQ(host_->zone_read_file(zone, "/etc/ready").value(), std::nullopt);
  EXPECT_EQ(host_->zone_read_file(zone, "/hostetc/shadow").value(), std::nullopt);
  // The expected text is what the host's own file holds, so following the link would have made
  // this true.
  EXPECT_FALSE(host_->zone_probe(zone, FileEquals{"/etc/ready", "root:secret:::"}).value());
  EXPECT_EQ(host_->zone_read_file(zone, "/etc/plain").value(), "  ok\n");
  EXPECT_TRUE(host_->zone_probe(zone, FileEquals{"/etc/plain", "ok"}).value());
  // The file's text is trimmed before the comparison but the expected text is not: `  ok` matches
  // `ok` and not ` ok`.
  EXPECT_FALSE(host_->zone_probe(zone, FileEquals{"/etc/plain", " ok"}).value());

  // A socket reached through a link is not connected.
  fs::create_directories(root / "real");
  SocketServer server(root / "real/ready.sock", 200);
  while (!fs::exists(root / "real/ready.sock")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  fs::create_symlink(root / "real", root / "linked");
  EXPECT_TRUE(host_->zone_probe(zone, UnixHttp{"/real/ready.sock", "/"}).value());
  // The same listening socket as the line before; only the link in its path turns the answer to
  // false.
  EXPECT_FALSE(host_->zone_probe(zone, UnixHttp{"/linked/ready.sock", "/"}).value());
  // A regular file in place of a socket is also just not ready, without an error.
  EXPECT_FALSE(host_->zone_probe(zone, UnixHttp{"/etc/plain", "/"}).value());
}

TEST_F(Bridge, EngineFailuresCarryTheirOneMessage) {
  const Uuid unknown = Uuid::parse("5b1e3a0c-7f2d-4c55-9a7e-0000000000b4").value();
  // Questions about an unknown zone get false or an empty value, while the request to boot it
  // fails.
  EXPECT_FALSE(host_->zone_running(unknown).value());
  EXPECT_EQ(host_->zone_image_uuid(unknown).value(), std::nullopt);
  EXPECT_EQ(host_->zone_metadata(unknown, "k").value(), std::nullopt);
  EXPECT_EQ(host_->zone_boot(unknown).error().joined(),
            fmt::format("native quarn boot: VM {} not found", unknown.to_string()));
  // The brand is a number where a name belongs. Only the start of the message is compared, as the
  // rest is the engine's own detail.
  EXPECT_THAT(
      host_->zone_create(corvel::record::from_json(R"({"brand":7})").value()).error().joined(),
      ::testing::StartsWith("native quarn rejected the create payload"));
}

}  // namespace
}  // namespace host_resources::resources
