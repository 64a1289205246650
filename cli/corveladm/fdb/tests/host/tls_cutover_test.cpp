// The cutover's rules over scripted zones and a clock that does not wait. In the stand-in host only
// because a zone of this machine is reached through the host gate.
#include "corveladm/fdb/tls_cutover.hpp"

#include <deque>
#include <map>

#include <gmock/gmock.h>
#include <sys/stat.h>

#include "corvel-base/text.hpp"
#include "corvel-record/json.hpp"

namespace corveladm::fdb_tls_cutover {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Opened during static initialization, before the first test runs, because two_members() and
// several tests need it to name this machine.
const HostGate GATE = corvel::open_host().value();
const Uuid FDB0 = Uuid::parse("5b1e3a0c-7f2d-4c55-9a7e-000000000001").value();
const Uuid FDB1 = Uuid::parse("5b1e3a0c-7f2d-4c55-9a7e-000000000002").value();
const Uuid CONSUMER = Uuid::parse("5b1e3a0c-7f2d-4c55-9a7e-0000000000c1").value();
const Ipv4Addr NODE = Ipv4Addr::parse("10.0.0.22").value();

// Must equal, character for character, the argument list joined with blanks. If the command's text
// changes, the lookup misses and the zone answers with an empty success, which shows up as
// "produced no output".
const std::string STATUS =
    "/opt/fdb/bin/fdbcli -C /etc/fdb/fdb.cluster --timeout 10 --exec 'status json'";

// One scripted answer. With `spawns` false the run itself is an error and the other fields are
// ignored; with `times_out` the result carries signal 9 and `out`, while `code` and `err` are
// dropped.
struct Reply {
  int code = 0;
  std::string out, err;
  bool spawns = true;
  bool times_out = false;
};

/// Zones that answer from a script. A command line is looked up with its zone first, then alone;
/// of a list of replies, each is given once and the last stays. Anything else succeeds silently.
class ScriptedZones final : public ZoneRunner {
 public:
  // Replaces whatever was scripted for the same line, replies not yet given included, so a test
  // can change the scene halfway. The list needs at least one reply, because run() takes the front
  // without a check.
  void on(const std::string& line, std::vector<Reply> replies) {
    script_[line] = {replies.begin(), replies.end()};
  }
  void on(Uuid zone, const std::string& line, std::vector<Reply> replies) {
    on(fmt::format("{} {}", zone, line), std::move(replies));
  }

  // Records the call first and looks up the reply second, so `ran` and `written` also hold
  // commands that fail, hang or never spawn.
  Result<ProcessOutput> run(const Host&, Uuid zone, std::vector<std::string> argv,
                            std::optional<std::string_view> input, size_t) override {
    const auto line = join(argv, " ");
    ran.push_back(fmt::format("{} {}", zone, line));
    // Keyed by zone and last argument, which for tee is the path still in its shell quotes. A
    // second write to the same file replaces the first.
    if (input) written[fmt::format("{} {}", zone, argv.back())] = std::string(*input);
    // The zone's own script wins over the general one. That lets a test make all certificates pass
    // and then spoil a single check for a single member.
    auto found = script_.find(fmt::format("{} {}", zone, line));
    if (found == script_.end()) found = script_.find(line);
    // A mistyped line in a test ends here too and counts as exit 0 with no output, so an assertion
    // on the effect is needed to notice it.
    if (found == script_.end()) return ProcessOutput{.status = {.code = 0}};
    auto& replies = found->second;
    // A copy, not a reference, since pop_front() below destroys the element. With one reply left
    // nothing is popped, and it answers every later call.
    const Reply reply = replies.front();
    if (replies.size() > 1) replies.pop_front();
    if (!reply.spawns) return fail("spawn zlogin");
    if (reply.times_out)
      return ProcessOutput{.status = {.signal = 9}, .out = reply.out, .timed_out = true};
    return ProcessOutput{.status = {.code = reply.code}, .out = reply.out, .err = reply.err};
  }

  // Keeps the last value for a zone and key, and does not appear in `ran`. It cannot fail, so no
  // test here covers a failed metadata write.
  Result<> set_metadata(const Host&, Uuid zone, const std::string& key,
                        const std::string& value) override {
    metadata[fmt::format("{} {}", zone, key)] = value;
    return {};
  }

  std::vector<std::string> ran;
  std::map<std::string, std::string> written, metadata;

 private:
  std::map<std::string, std::deque<Reply>> script_;
};

// The defaults describe a settled TLS cluster. `port` goes into the coordinator, the process and
// the connection string alike, so "4500" makes the whole document plaintext. `tolerance` is
// inserted as raw JSON, which is how "-1" becomes a number.
std::string status_json(bool available = true, std::string port = "4501:tls",
                        std::string tolerance = "1", std::string extra = "") {
  return fmt::format(
      R"({{"client": {{"database_status": {{"available": {0}}},
           "coordinators": {{"coordinators": [{{"address": "10.0.0.3:{1}"}}]}}}},
          "cluster": {{"data": {{"state": {{"healthy": true}}}},
           "fault_tolerance": {{"max_zone_failures_without_losing_availability": {2}}},
           "recovery_state": {{"name": "fully_recovered"}},
           "processes": {{"a": {{"address": "10.0.0.3:{1}"}}}},
           "connection_string": "corvel:abc123@10.0.0.3:{1}" {3}}}}})",
      available, port, tolerance, extra);
}

// One member is on this machine and the other, like the consumer, on a remote node, so both kinds
// of host are covered. The zone for fdbcli is fdb0, which is why the status replies are mostly
// scripted for FDB0.
Topology two_members() {
  return Topology{.members = {{.zone = FDB0,
                               .alias = "fdb0",
                               .control_ip = Ipv4Addr::parse("10.0.0.3").value(),
                               .host = Host::local(GATE)},
                              {.zone = FDB1,
                               .alias = "fdb1",
                               .control_ip = Ipv4Addr::parse("10.0.0.4").value(),
                               .host = Host::node(NODE)}},
                  .consumers = {{.zone = CONSUMER,
                                 .alias = "cp0",
                                 .role = "corveld",
                                 .host = Host::node(NODE)}},
                  .fdbcli_zone = FDB0,
                  .fdbcli_host = Host::local(GATE)};
}

// As with STATUS, these are whole command lines. CLIENT and SERVER differ only in the purpose, so
// each check can be failed separately.
const std::string USAGE =
    "/usr/bin/openssl x509 -in /data/tls/chain.pem -noout -ext extendedKeyUsage";
const std::string CLIENT =
    "/usr/bin/openssl verify -purpose sslclient -CAfile /data/tls/anchors.pem /data/tls/chain.pem";
const std::string SERVER =
    "/usr/bin/openssl verify -purpose sslserver -CAfile /data/tls/anchors.pem /data/tls/chain.pem";

/// Every member's certificate passes every check.
void certificates_pass(ScriptedZones& zones) {
  // Scripted without a zone, so it holds for both members. A later script for one zone overrides
  // it there, while one without a zone replaces it for both.
  zones.on(USAGE, {{.out = "TLS Web Server Authentication, TLS Web Client Authentication"}});
  zones.on("/usr/bin/openssl x509 -in /data/tls/chain.pem -noout -ext subjectAltName",
           {{.out = "DNS:fdb.dc.example"}});
  zones.on(CLIENT, {{.out = "/data/tls/chain.pem: OK"}});
  zones.on(SERVER, {{.out = "/data/tls/chain.pem: OK"}});
}

/// What a step printed on standard output, as lines.
template <class Step>
std::vector<std::string> printed(Step step) {
  ::testing::internal::CaptureStdout();
  // An ASSERT inside the step leaves only the step's lambda, so the capture is still closed and
  // the lines printed so far are returned.
  step();
  const auto text = ::testing::internal::GetCapturedStdout();
  std::vector<std::string> result;
  // Copied into strings, because `text` ends with this function.
  for (const auto line : lines(text)) result.emplace_back(line);
  return result;
}

// --- the topology and its snapshot --------------------------------------------------------------

TEST(Topology, WritesAndReadsItsSnapshot) {
  auto topology = two_members();
  // An empty role must still be written as "role":"" and not be left out, as the expected JSON
  // shows.
  topology.consumers[0].role = "";
  // The fraction is in nanoseconds: 123'000'000 comes out as ".123" in generated_at.
  const auto persisted = topology.to_persisted(Time::from_unix(1798500000, 123'000'000));
  EXPECT_EQ(record::to_json(persisted),
            fmt::format(R"({{"generated_at":"2026-12-28T23:20:00.123+00:00","fdbcli_zone":"{0}",)"
                        R"("members":[{{"zone":"{0}","alias":"fdb0","control_ip":"10.0.0.3"}},)"
                        R"({{"zone":"{1}","alias":"fdb1","control_ip":"10.0.0.4",)"
                        R"("admin_ip":"10.0.0.22"}}],)"
                        R"("consumers":[{{"zone":"{2}","alias":"cp0","role":"","admin_ip":)"
                        R"("10.0.0.22"}}]}})",
                        FDB0, FDB1, CONSUMER));

  const auto back = Topology::from_persisted(persisted, GATE).value();
  EXPECT_EQ(back.view(), topology.view());
  EXPECT_EQ(back.fdbcli_zone, FDB0);
  // The snapshot stores the zone for fdbcli but not its host. Reading finds the host again from
  // the member with that zone; fdb0 has no admin_ip, so it is this machine.
  EXPECT_FALSE(back.fdbcli_host.remote());
  // The flag picks the transport: true gives port 4501 with the ":tls" suffix, false gives 4500
  // without one.
  EXPECT_EQ(coords(back.members, true), "10.0.0.3:4501:tls,10.0.0.4:4501:tls");
  EXPECT_EQ(coords({back.members[1]}, false), "10.0.0.4:4500");
}

TEST(Topology, RefusesASnapshotThatDoesNotHold) {
  // The alias takes the last character of the zone, so FDB0, which ends in 1, becomes "fdb-1" and
  // FDB1 becomes "fdb-2". CONSUMER ends in 1 as well and is also "fdb-1".
  const auto member = [](std::string zone, std::string extra = R"(,"control_ip":"10.0.0.3")") {
    return fmt::format(R"({{"zone":"{}","alias":"fdb-{}"{}}})", zone, zone.back(), extra);
  };
  // Carries an unknown field and a generated_at that is no time. The snapshot read successfully at
  // the end of this test is built here too, which shows that neither is a reason for refusal.
  const auto document = [](std::string fdbcli, std::string members, std::string consumers = "") {
    return fmt::format(R"({{"generated_at":"x","fdbcli_zone":"{}","members":[{}],)"
                       R"("consumers":[{}],"extra":1}})",
                       fdbcli, members, consumers);
  };
  const auto a = FDB0.to_string(), b = FDB1.to_string(), c = CONSUMER.to_string();
  // The second case has two members without a control IP, one lacking the field and one with null;
  // the error names the first. The third lists the fdbcli zone as a consumer, which does not count
  // as a member.
  const struct {
    std::string text, error;
  } cases[] = {
      {document(a, ""), "topology snapshot lists no members"},
      {document(a, member(a, "") + "," + member(b, R"(,"control_ip":null)")),
       "member fdb-1 has no control IP"},
      {document(c, member(a), member(c)),
       fmt::format("fdbcli zone {} is not among the members", c)},
      {R"({"generated_at":"x","members":[],"consumers":[]})", "missing field `fdbcli_zone`"},
      {document(a, member(a, R"(,"alias":"again","control_ip":"10.0.0.3")")),
       "duplicate field `alias`"},
      {"7", "struct PersistedTopology"},
      {document(a, "7"), "struct PersistedZone"},
  };
  for (const auto& [text, error] : cases) {
    // Goes through a real file, so that the reading and parsing in from_file are covered along
    // with the checks on the content.
    ASSERT_TRUE(write_atomic("/tmp/snapshot.json", text));
    const auto read = Topology::from_file("/tmp/snapshot.json", GATE);
    ASSERT_FALSE(read) << text;
    EXPECT_THAT(read.error().joined(), HasSubstr(error)) << text;
  }

  // Two members of one zone are both kept, and the first gives fdbcli its host; a consumer
  // without a role, and "admin_ip": null, read as empty and as this machine. The file's own view,
  // shown before any host is at hand, is the topology's.
  const auto persisted =
      record::from_json<PersistedTopology>(
          document(a,
                   member(a) + "," +
                       member(a, R"(,"control_ip":"10.0.0.4","admin_ip":"10.0.0.22","role":"x")"),
                   member(c, R"(,"admin_ip":null,"control_ip":"10.0.0.9")")))
          .value();
  const auto read = Topology::from_persisted(persisted, GATE).value();
  ASSERT_EQ(read.members.size(), 2);
  EXPECT_FALSE(read.fdbcli_host.remote());
  EXPECT_EQ(read.consumers[0].role, "");
  // The consumer's control_ip is accepted and ignored: the view shows only its zone, alias, role
  // and location.
  EXPECT_EQ(record::to_json(read.view().consumers[0]),
            fmt::format(R"({{"zone":"{}","alias":"fdb-1","role":"","location":"local"}})", c));
  EXPECT_EQ(Topology::view_of(persisted), read.view());
}

TEST(Topology, ASnapshotIsANewFileInAPrivateFolder) {
  const Path folder = "/var/tmp/corveladm-test";
  // The clock fixes the file name: 1798500000 is 2026-12-28 23:20:00 UTC, hence 20261228T232000Z.
  // The name is the same in every run, so the folder must not hold that snapshot beforehand.
  ManualClock clock(Time::from_unix(1798500000));
  const auto topology = two_members();
  const auto path = topology.persist_in(folder, clock, GATE).value();
  EXPECT_EQ(path, folder / "fdb-tls-topology-20261228T232000Z.json");
  struct stat seen{};
  ASSERT_EQ(::stat(folder.c_str(), &seen), 0);
  // The mask 07777 takes in the set-id and sticky bits, so the mode must be exactly 0700 and not
  // merely closed to others.
  EXPECT_EQ(seen.st_mode & 07777, 0700);
  const auto text = read_file(path).value();
  EXPECT_TRUE(text.ends_with("}")) << text;
  EXPECT_EQ(Topology::from_file(path, GATE).value().view(), topology.view());

  // Within the same second the name is taken: nothing is written through or over it.
  EXPECT_EQ(topology.persist_in(folder, clock, GATE).error().joined(),
            fmt::format("write {}: File exists (os error 17)", path.string()));

  const Path planted = "/var/tmp/corveladm-planted";
  // The link leads to the very folder that was accepted above, so the refusal can come only from
  // its being a link.
  ASSERT_EQ(::symlink(folder.c_str(), planted.c_str()), 0);
  EXPECT_EQ(topology.persist_in(planted, clock, GATE).error().joined(),
            fmt::format("create {0}: {0} is a symbolic link", planted.string()));

  // A file that does not read back stays, and says why.
  auto stray = topology;
  // A consumer's zone is not among the members, so writing succeeds and it is the read-back that
  // fails.
  stray.fdbcli_zone = CONSUMER;
  // Moves the manual clock to a new second. Without this the name would still be taken, and the
  // test would see "File exists" instead of the read-back error.
  clock.sleep(1s);
  const auto refused = stray.persist_in(folder, clock, GATE);
  EXPECT_THAT(refused.error().joined(), HasSubstr("20261228T232001Z.json: fdbcli zone"));
  EXPECT_TRUE(path_exists(folder / "fdb-tls-topology-20261228T232001Z.json"));
}

TEST(ClusterFile, PointsItsOneConnectionLineAtThePeers) {
  // The first case lacks a final line feed and gains one. In the second, CRLF becomes LF, the
  // comment and the empty line stay, and everything after the first '@' is replaced, so
  // "desc:id@a@b" keeps only "desc:id@".
  const struct {
    std::string_view text, rewritten;
  } cases[] = {
      {"desc:id@10.0.0.1:4500", "desc:id@10.0.0.1:4501:tls\n"},
      {"# a comment\r\n\r\ndesc:id@a@b\r\n", "# a comment\n\ndesc:id@10.0.0.1:4501:tls\n"},
  };
  for (const auto& [text, rewritten] : cases)
    EXPECT_EQ(rewrite_coordinators(text, "10.0.0.1:4501:tls").value(), rewritten);
  // Lines are counted, not signs, and a comment line with an '@' counts as well: here the comment
  // and the connection line make 2.
  EXPECT_EQ(rewrite_coordinators("# by ops@dc\nd:i@x\n", "p").error().message(),
            "cluster file has 2 '@' line(s), want exactly 1");
  EXPECT_EQ(rewrite_coordinators("", "p").error().message(),
            "cluster file has 0 '@' line(s), want exactly 1");
  // NUL-separated, so a name may hold a line feed or blanks at its ends.
  using namespace std::string_literals;
  // The `s` suffix keeps the bytes after the first NUL, where a plain literal would end. The empty
  // entry between the last two NULs is dropped.
  EXPECT_THAT(listed_paths("/data/etc/fdb.cluster\0/etc/fdb/a\nb /fdb.cluster\0\0"s).value(),
              ElementsAre("/data/etc/fdb.cluster", "/etc/fdb/a\nb /fdb.cluster"));
  // One bad name fails the whole list. In the message the byte 0xff is shown as the replacement
  // character, whose UTF-8 form is EF BF BD.
  EXPECT_EQ(listed_paths("/etc/\xff/fdb.cluster\0"s).error().message(),
            "found a cluster file whose name is not UTF-8: \"/etc/\xEF\xBF\xBD/fdb.cluster\"");
}

TEST(ClusterFile, TheIdOfAConnectionString) {
  EXPECT_EQ(cluster_id_of("desc:abc123@10.0.0.1:4500,10.0.0.2:4500").value(), "abc123");
  // The id is what follows the last ':' before the first '@': "a:b:c@x@y" is cut to "a:b:c", which
  // gives "c". A ':' only after the '@' does not help, and an empty id is accepted.
  EXPECT_EQ(cluster_id_of("a:b:c@x@y").value(), "c");
  EXPECT_EQ(cluster_id_of(":@x").value(), "");
  EXPECT_EQ(cluster_id_of("desc@a:b").error().message(), R"(parse cluster id from "desc@a:b")");
  EXPECT_EQ(cluster_id_of("d:\"x").error().message(), R"(parse cluster id from "d:\"x")");
}

// --- probes -------------------------------------------------------------------------------------

TEST(Probes, ReadTheStatusWhateverTheExit) {
  const auto topology = two_members();
  ScriptedZones zones;
  ManualClock clock;
  const Cluster cluster{topology, zones, clock};

  // A non-zero exit with usable JSON still counts as a reading. The tolerance of -1 is passed on
  // as it stands, not treated as absent.
  zones.on(FDB0, STATUS, {{.code = 1, .out = status_json(true, "4500", "-1")}});
  const auto status = cluster_status(cluster).value();
  EXPECT_EQ(health_line(status),
            "available=true data_healthy=true fault_tolerance=-1 recovery=fully_recovered "
            "processes=1 clients=0");
  EXPECT_EQ(
      health_line({}),
      "available=false data_healthy=false fault_tolerance=? recovery=? processes=0 clients=0");

  // Output of blanks only counts as none, and standard error is trimmed before it is quoted. The
  // second reply has no error text either, so that message ends after the colon.
  zones.on(FDB0, STATUS, {{.code = 1, .out = " \n", .err = " no cluster \n"}, {.code = 1}});
  EXPECT_EQ(cluster_status(cluster).error().message(),
            "fdbcli status json produced no output: no cluster");
  EXPECT_EQ(cluster_status(cluster).error().message(), "fdbcli status json produced no output: ");
  zones.on(FDB0, STATUS, {{.out = "{"}});
  EXPECT_EQ(cluster_status(cluster).error().message(), "parse fdbcli status json");
  EXPECT_EQ(live_cluster_id(cluster).error().message(), "parse fdbcli status json");
}

TEST(Probes, WaitForAvailabilityForAtMost30Reads) {
  const auto topology = two_members();
  ScriptedZones zones;
  ManualClock clock;
  const Cluster cluster{topology, zones, clock};

  zones.on(FDB0, STATUS, {{.out = status_json()}});
  EXPECT_THAT(printed([&] { ASSERT_TRUE(wait_available(cluster)); }),
              ElementsAre(">> available after ~5s"));
  // No time has passed although the line says ~5s: the figure is the number of the read times
  // five. Success on the third read prints ~15s after two pauses, which is 10s on the clock.
  EXPECT_EQ(clock.monotonic(), 0s);

  zones.on(FDB0, STATUS, {{.spawns = false}, {.out = status_json(false)}, {.out = status_json()}});
  EXPECT_THAT(printed([&] { ASSERT_TRUE(wait_available(cluster)); }),
              ElementsAre(">> available after ~15s"));
  EXPECT_EQ(clock.monotonic(), 10s);

  // A run that cannot be spawned counts as "not yet" and is retried. Thirty reads with a 5s pause
  // after each take the clock from 10s to 160s.
  zones.on(FDB0, STATUS, {{.spawns = false}});
  Result<> waited;
  EXPECT_THAT(printed([&] { waited = wait_available(cluster); }), ElementsAre());
  EXPECT_EQ(waited.error().message(), "database did not become available within ~150s");
  EXPECT_EQ(clock.monotonic(), 160s);
}

// --- preflight ----------------------------------------------------------------------------------

TEST(Preflight, EveryFaultIsOneBlocker) {
  const auto topology = two_members();
  ScriptedZones zones;
  ManualClock clock;
  const Cluster cluster{topology, zones, clock};
  certificates_pass(zones);
  zones.on(FDB0, STATUS, {{.spawns = false}});
  // Exit 0 alone is not enough: the output must also confirm the certificate, and "fine" does not.
  zones.on(FDB0, SERVER, {{.out = "fine"}});
  zones.on(FDB1, CLIENT, {{.code = 2, .err = "unable to load certificate\n"}});
  // Exit 1 with a message is reported as a failed check. Further down the same exit without a
  // message is reported as a missing file.
  zones.on("/usr/bin/test -r /data/fdb-tls/chain.pem", {{.code = 1, .err = "test: warning"}});

  uint32_t blockers = 0;
  EXPECT_THAT(
      printed([&] { blockers = run_preflight(cluster); }),
      ElementsAre(
          "=== PREFLIGHT ===", "!! cannot read cluster status: spawn zlogin",
          "!! member fdb0: cert does not verify for sslserver against anchors.pem",
          fmt::format("!! member fdb1: verify sslclient certificate in zone {} on 10.0.0.22 "
                      "failed (exit status: 2): unable to load certificate",
                      FDB1),
          fmt::format("!! consumer cp0 (corveld): check /data/fdb-tls/chain.pem in zone {} on "
                      "10.0.0.22 failed (exit status: 1): test: warning",
                      CONSUMER),
          "=== PREFLIGHT: NOT READY (4 blocker(s)) ==="));
  EXPECT_EQ(blockers, 4);
  // The member whose client check failed was not asked about its server use.
  EXPECT_EQ(std::ranges::count(zones.ran, fmt::format("{} {}", FDB1, SERVER)), 0);

  // Replaces the usage reply for both members. The broken SERVER and CLIENT replies from above are
  // still in force but go unreported, since the missing usage ends a member's checks with one
  // blocker.
  zones.on(USAGE, {{.out = "TLS Web Server Authentication"}});
  // Two of the five blockers come from here, availability and tolerance. Port 4500 is none,
  // because plaintext is the normal state before the cutover.
  zones.on(FDB0, STATUS, {{.out = status_json(false, "4500", "0")}});
  zones.on("/usr/bin/test -r /data/fdb-tls/chain.pem", {{.code = 1}});
  EXPECT_THAT(
      printed([&] { blockers = run_preflight(cluster); }),
      ElementsAre("=== PREFLIGHT ===", "!! cluster not available", "!! fault tolerance is below 1",
                  "   cluster: available=false data_healthy=true fault_tolerance=0 "
                  "recovery=fully_recovered processes=1 clients=0",
                  "!! member fdb0: no clientAuth EKU (pre-redesign wildcard?)",
                  "!! member fdb1: no clientAuth EKU (pre-redesign wildcard?)",
                  "!! consumer cp0 (corveld): no /data/fdb-tls/chain.pem",
                  "=== PREFLIGHT: NOT READY (5 blocker(s)) ==="));
}

// --- verify -------------------------------------------------------------------------------------

TEST(Verify, PassesOnlyOnceEveryConditionHolds) {
  const auto topology = two_members();
  ScriptedZones zones;
  ManualClock clock;
  const Cluster cluster{topology, zones, clock};

  // Neither the failed read nor the plaintext one ends the wait. The third read passes after two
  // 5s pauses, and only that one is printed.
  zones.on(FDB0, STATUS,
           {{.spawns = false}, {.out = status_json(true, "4500")}, {.out = status_json()}});
  EXPECT_THAT(printed([&] { ASSERT_TRUE(run_verify(cluster)); }),
              ElementsAre("=== VERIFY ===",
                          "   available=true data_healthy=true fault_tolerance=1 "
                          "recovery=fully_recovered processes=1 clients=0",
                          "=== VERIFY: uniform TLS-only, healthy, no client issues ==="));
  EXPECT_EQ(clock.monotonic(), 10s);

  // A plaintext cluster with a client issue, and no recovery state, never settles.
  const auto unsettled = R"({"client": {"database_status": {"available": true},
      "coordinators": {"coordinators": [{"address": "10.0.0.3:4500"}]}},
      "cluster": {"data": {"state": {"healthy": true}},
      "fault_tolerance": {"max_zone_failures_without_losing_availability": 0},
      "processes": {"a": {"address": "10.0.0.3:4500"}, "b": {"address": "10.0.0.4:4501:tls"}},
      "messages": [{"name": "client_issues", "issues": [{"name": "incompatible_connection",
                    "description": "two clients"}]}]}})";
  // One process is on 4500 and the other on 4501 with TLS, so the residual count is 1 of 2. The
  // coordinator on 4500 is reported on its own line and not added to that count.
  zones.on(FDB0, STATUS, {{.out = unsettled}});
  Result<> verified;
  // The reasons appear once, after the last read, although thirty reads found the same faults.
  EXPECT_THAT(printed([&] { verified = run_verify(cluster); }),
              ElementsAre("=== VERIFY ===", "!! fault tolerance below 1",
                          "!! recovery_state=None (want fully_recovered)",
                          "!! 1 residual :4500 process reference(s)",
                          R"(!! coordinators not all TLS: ["10.0.0.3:4500"])",
                          "!! client issue incompatible_connection: two clients",
                          "   available=true data_healthy=true fault_tolerance=0 recovery=? "
                          "processes=2 clients=0"));
  EXPECT_EQ(verified.error().message(), "VERIFY: did not settle within ~150s");
  EXPECT_EQ(clock.monotonic(), 160s);

  // If no read succeeds there is no status to report, so the error of the read itself is returned
  // instead of "did not settle".
  zones.on(FDB0, STATUS, {{.spawns = false}});
  EXPECT_THAT(printed([&] { verified = run_verify(cluster); }), ElementsAre("=== VERIFY ==="));
  EXPECT_EQ(verified.error().message(), "spawn zlogin");
}

// --- changes ------------------------------------------------------------------------------------

TEST(Rewrite, OneFileInItsZone) {
  ScriptedZones zones;
  const Host node = Host::node(NODE);
  // The apostrophe and the blank test the quoting. In the shell word the quote is closed, an
  // escaped apostrophe added and the quote opened again.
  const std::string path = "/etc/fdb/it's fdb.cluster";
  const std::string cat = "/usr/bin/cat '/etc/fdb/it'\\''s fdb.cluster'";
  const std::string tee = "/usr/bin/tee '/etc/fdb/it'\\''s fdb.cluster'";

  // A file that cannot be read is skipped with a note and counts as success, in contrast to one
  // that is read but has the wrong number of '@' lines.
  zones.on(cat, {{.code = 1, .err = "No such file"}});
  EXPECT_THAT(printed([&] { ASSERT_TRUE(rewrite_cluster_file(zones, node, FDB0, path, "p")); }),
              ElementsAre(fmt::format("   (no {} in {} — skipped)", path, FDB0)));

  zones.on(cat, {{.out = "a@b\nc@d\n"}});
  EXPECT_EQ(
      rewrite_cluster_file(zones, node, FDB0, path, "p").error().joined(),
      fmt::format("rewrite {} in {}: cluster file has 2 '@' line(s), want exactly 1", path, FDB0));

  // The stray byte lies after the '@', in the part that is replaced, and does not stop the
  // rewrite.
  zones.on(cat, {{.out = "d:i@old\xff"}});
  zones.on(tee, {{.code = 1, .err = "tee: read-only file system\n"}});
  EXPECT_EQ(rewrite_cluster_file(zones, node, FDB0, path, "p").error().message(),
            fmt::format("tee {} in {} failed: tee: read-only file system", path, FDB0));
  EXPECT_EQ(zones.written.at(fmt::format("{} '/etc/fdb/it'\\''s fdb.cluster'", FDB0)), "d:i@p\n");
  // Across the three calls tee ran once, so neither the skipped file nor the refused one was
  // written.
  EXPECT_EQ(std::ranges::count_if(zones.ran, [](const auto& line) { return line.contains("tee"); }),
            1);
}

TEST(Revert, RepointsTheConsumersWhateverTheClusterSays) {
  const auto topology = two_members();
  ScriptedZones zones;
  ManualClock clock;
  const Cluster cluster{topology, zones, clock};
  zones.on(FDB0, STATUS, {{.spawns = false}});
  zones.on("/usr/sbin/svcadm disable -s svc:/site/corvel-fdb:default",
           {{.code = 1, .err = "zlogin: zone not running\n"}});
  // find exits with 1 because one of its folders is missing, yet the path it did print is used.
  // The length 21 is the 20 characters of the path and its closing NUL, which would be lost
  // without it.
  zones.on(CONSUMER, "/usr/bin/find /data/etc /etc/fdb -name fdb.cluster -print0",
           {{.code = 1,
             .out = std::string("/etc/fdb/fdb.cluster\0", 21),
             .err = "find: '/data/etc': missing"}});
  zones.on("/usr/bin/cat '/etc/fdb/fdb.cluster'", {{.out = "d:i@x\n"}});
  zones.on("/usr/bin/cat '/data/etc/fdb/fdb.cluster'", {{.out = "d:i@x\n"}});

  const auto lines = printed([&] { ASSERT_TRUE(revert(cluster, true)); });
  EXPECT_THAT(lines, ::testing::Contains(fmt::format(
                         "   (svcadm disable svc:/site/corvel-fdb:default in {}: zlogin: zone not "
                         "running)",
                         FDB1)));
  // During a revert the failed wait is only a printed line; the consumers are repointed all the
  // same, as the written file below shows.
  EXPECT_THAT(lines, ::testing::Contains("!! database did not become available within ~150s"));
  EXPECT_EQ(lines.end()[-2], "   (status read failed: spawn zlogin)");
  EXPECT_EQ(lines.back(), "=== REVERT done ===");
  EXPECT_EQ(zones.written.at(fmt::format("{} '/etc/fdb/fdb.cluster'", CONSUMER)),
            "d:i@10.0.0.3:4500,10.0.0.4:4500\n");
  // The whole map is compared, so this also shows what is not set: a consumer gets the peers but
  // no corvel:fdb_tls.
  EXPECT_EQ(
      zones.metadata,
      (std::map<std::string, std::string>{
          {fmt::format("{} corvel:fdb_cluster_peers", FDB0), "10.0.0.3:4500,10.0.0.4:4500"},
          {fmt::format("{} corvel:fdb_tls", FDB0), "off"},
          {fmt::format("{} corvel:fdb_cluster_peers", FDB1), "10.0.0.3:4500,10.0.0.4:4500"},
          {fmt::format("{} corvel:fdb_tls", FDB1), "off"},
          {fmt::format("{} corvel:fdb_cluster_peers", CONSUMER), "10.0.0.3:4500,10.0.0.4:4500"},
      }));
  // The wait for availability uses 150s, thirty pauses of 5s; the remaining 5s pass elsewhere in
  // the revert.
  EXPECT_EQ(clock.monotonic(), 155s);
}

TEST(Revert, AnEmptiedConsumerFileIsWrittenAnewAndNoConsumerStopsTheOthers) {
  auto topology = two_members();
  const Uuid second = Uuid::parse("5b1e3a0c-7f2d-4c55-9a7e-0000000000c2").value();
  const Uuid third = Uuid::parse("5b1e3a0c-7f2d-4c55-9a7e-0000000000c3").value();
  // The consumers take three paths: cp0 has an empty file, dv0 hangs, and nd0 is normal. The
  // hanging one is in the middle, so nd0 shows that the loop goes on after a failure.
  topology.consumers.push_back({.zone = second, .alias = "dv0", .host = Host::local(GATE)});
  topology.consumers.push_back({.zone = third, .alias = "nd0", .host = Host::local(GATE)});
  ScriptedZones zones;
  ManualClock clock;
  const Cluster cluster{topology, zones, clock};
  zones.on(FDB0, STATUS, {{.out = status_json(true, "4500")}});
  zones.on("/usr/bin/find /data/etc /etc/fdb -name fdb.cluster -print0",
           {{.out = std::string("/etc/fdb/fdb.cluster\0", 21)}});
  // The status and the members' files both name corvel:abc123, the prefix expected in the consumer
  // file that is written anew.
  zones.on("/usr/bin/cat '/data/etc/fdb/fdb.cluster'", {{.out = "corvel:abc123@x\n"}});
  // A successful read of nothing, unlike a failed read, means that the file exists but has lost
  // its connection line.
  zones.on(CONSUMER, "/usr/bin/cat '/etc/fdb/fdb.cluster'", {{.out = ""}});
  zones.on(second, "/usr/bin/test -f '/etc/fdb/fdb.cluster'", {{.times_out = true}});
  zones.on(third, "/usr/bin/cat '/etc/fdb/fdb.cluster'", {{.out = "corvel:abc123@y\n"}});

  Result<> outcome;
  const auto lines = printed([&] { outcome = revert(cluster, true); });
  const std::string plain = "10.0.0.3:4500,10.0.0.4:4500";
  for (const auto zone : {CONSUMER, third})
    EXPECT_EQ(zones.written.at(fmt::format("{} '/etc/fdb/fdb.cluster'", zone)),
              "corvel:abc123@" + plain + "\n");
  EXPECT_THAT(lines, ::testing::Contains(fmt::format(
                         "   (/etc/fdb/fdb.cluster in {} is empty; its connection line is written "
                         "anew)",
                         CONSUMER)));
  // Nothing waits for 300s here; the scripted reply just says that the bound was passed. The same
  // text must appear in the printed line and in the final error.
  const auto stuck = fmt::format(
      "consumer dv0: test -f /etc/fdb/fdb.cluster in {} did not end within 300s and was stopped",
      second);
  EXPECT_THAT(lines, ::testing::Contains("!! " + stuck));
  EXPECT_EQ(outcome.error().message(),
            "1 consumer step(s) failed; every other consumer was repointed: " + stuck);
  // The peers reach the metadata of dv0 too, although its file could not be rewritten.
  for (const auto zone : {CONSUMER, second, third})
    EXPECT_EQ(zones.metadata.at(fmt::format("{} corvel:fdb_cluster_peers", zone)), plain);

  // A member's cluster file that is no regular file is refused before anything reads it.
  ScriptedZones fifo;
  // Exit 1 without a message means "not a regular file". Reading a pipe could block for ever, so
  // the check has to come before cat.
  fifo.on(FDB0, "/usr/bin/test -f '/data/etc/fdb/fdb.cluster'", {{.code = 1}});
  printed([&] { outcome = revert({topology, fifo, clock}, true); });
  EXPECT_EQ(outcome.error().message(),
            fmt::format("/data/etc/fdb/fdb.cluster in {} is not a regular file", FDB0));
  EXPECT_FALSE(
      std::ranges::any_of(fifo.ran, [](const auto& line) { return line.contains("cat"); }));
}

TEST(Cutover, StopsBeforeTheConsumersWhenTheClusterDoesNotForm) {
  const auto topology = two_members();
  ScriptedZones zones;
  ManualClock clock;
  const Cluster cluster{topology, zones, clock};
  certificates_pass(zones);
  // The first reply lets the preflight pass; the second stays and answers each later read, so the
  // cluster never becomes available.
  zones.on(FDB0, STATUS, {{.out = status_json(true, "4500")}, {.out = status_json(false)}});
  zones.on("/usr/bin/cat '/data/etc/fdb/fdb.cluster'", {{.out = "d:i@x\n"}});

  Result<> outcome;
  const auto lines = printed([&] { outcome = cutover(cluster, true); });
  EXPECT_EQ(outcome.error().joined(),
            "TLS cluster did not form; run `corveladm fdb tls revert`: database did not become "
            "available within ~150s");
  // The last line printed is the activation of the second member: both were switched before the
  // wait began, and no consumer step followed.
  EXPECT_EQ(lines.back(), ">> activate member fdb1");
  EXPECT_EQ(zones.metadata.at(fmt::format("{} corvel:fdb_tls", FDB1)), "only");
  EXPECT_FALSE(zones.metadata.contains(fmt::format("{} corvel:fdb_cluster_peers", CONSUMER)));
  // Looking for cluster files with find belongs to the consumer steps, so a count of zero shows
  // that they were not started.
  EXPECT_EQ(
      std::ranges::count_if(zones.ran, [](const auto& line) { return line.contains("find"); }), 0);

  // With a blocker nothing is changed at all.
  ScriptedZones unready;
  unready.on(FDB0, STATUS, {{.out = status_json(false)}});
  printed([&] { outcome = cutover({topology, unready, clock}, true); });
  EXPECT_EQ(outcome.error().message(), "preflight not READY; refusing cutover");
  // Only metadata and written input are checked, not `ran`, because the preflight itself runs
  // commands that read.
  EXPECT_TRUE(unready.metadata.empty());
  EXPECT_TRUE(unready.written.empty());
}

}  // namespace
}  // namespace corveladm::fdb_tls_cutover
