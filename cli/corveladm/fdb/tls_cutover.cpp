/*
 * Moves a FoundationDB cluster between plaintext and TLS by running commands inside its zones.
 * load_topology yields the members and consumers, which a Cluster then carries with the zone
 * runner and the clock. A cutover runs the preflight, asks, stops and rewrites every member,
 * starts them, waits for the database, repoints the consumers and verifies; a revert takes the
 * same path without preflight or verification. No member starts before all are stopped and
 * rewritten. The connection line's head found during the stop is handed on to mend consumer files
 * that lost theirs.
 */
#include "corveladm/fdb/tls_cutover.hpp"

#include <algorithm>
#include <cstdlib>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-cli-core/prompt.hpp"
#include "corvel-record/json.hpp"
#include "corveladm/context.hpp"
#include "corveladm/resolve/fleet.hpp"

namespace corveladm::fdb_tls_cutover {
namespace {

using namespace std::chrono_literals;

// wait_available and run_verify share this schedule. 30 probes with a pause of 5 s after each make
// the 150 s of PATIENCE_SECONDS, which is used only in messages, so the three must change
// together, as must the 5 in wait_available's own message.
constexpr int PROBES = 30;
constexpr Duration PAUSE = 5s;
constexpr int PATIENCE_SECONDS = 150;

// These paths are resolved inside the zones, where the commands run, not on the host or on the
// machine running this tool.
constexpr std::string_view MEMBER_CHAIN = "/data/tls/chain.pem";
constexpr std::string_view MEMBER_ANCHORS = "/data/tls/anchors.pem";
constexpr std::string_view CONSUMER_BUNDLE = "/data/fdb-tls/chain.pem";

// Holds no state, which lets host_zones hand the same instance to every caller. Its part is to put
// the time bound on each command, so that callers never pass one.
class HostZones final : public ZoneRunner {
 public:
  Result<ProcessOutput> run(const Host& host, Uuid zone, std::vector<std::string> argv,
                            std::optional<std::string_view> input, size_t max_output) override {
    return zone_exec(host, zone, std::move(argv), input, zone_command_bound(), max_output);
  }

  Result<> set_metadata(const Host& host, Uuid zone, const std::string& key,
                        const std::string& value) override {
    return corveladm::set_metadata(host, zone, key, value, zone_command_bound());
  }
};

/// Why a command that ran did not succeed, for one message.
std::string failure_of(const ProcessOutput& run) {
  // A command that was stopped at the bound may have left nothing on standard error, so the
  // timeout is told in words, for example "did not end within 300s and was stopped" under the
  // default bound.
  if (!run.timed_out) return stderr_tail(run);
  return fmt::format(
      "did not end within {}s and was stopped",
      std::chrono::duration_cast<std::chrono::seconds>(zone_command_bound()).count());
}

// --- probes -----------------------------------------------------------------------------------

std::string tolerance_text(const std::optional<int64_t>& tolerance) {
  return tolerance ? std::to_string(*tolerance) : "?";
}

// A tolerance that the cluster does not report counts as 0, so an unknown value blocks the
// preflight and keeps run_verify polling.
bool tolerates_a_zone(const store::FdbClusterStatus& status) {
  return status.max_zone_failures_without_losing_availability.value_or(0) >= 1;
}

/// `Some("text")` or `None`, as the cluster's own tools print an optional text.
std::string debug_text(const std::optional<std::string>& text) {
  // The text goes through JSON for its quotes and escapes: healthy becomes Some("healthy"), and a
  // missing value stays distinguishable from an empty one, which prints as Some("").
  return text ? fmt::format("Some({})", record::to_json(*text)) : "None";
}

std::string debug_list(const std::vector<std::string>& texts) {
  return fmt::format(
      "[{}]", join(texts, ", ", [](const std::string& text) { return record::to_json(text); }));
}

// --- preflight --------------------------------------------------------------------------------

/// Counts the blockers of one report and prints each as it is found.
class Blockers {
 public:
  template <class... Args>
  void add(fmt::format_string<Args...> format, Args&&... args) {
    // Printing at once keeps each blocker beside the member or consumer line it belongs to; only
    // the number is kept for the closing verdict.
    println("!! {}", fmt::format(format, std::forward<Args>(args)...));
    ++count_;
  }
  uint32_t count() const { return count_; }

 private:
  uint32_t count_ = 0;
};

/// What an openssl inspection of the member's certificate printed.
Result<std::string> inspect_certificate(ZoneRunner& zones, const Member& member,
                                        std::string_view label, std::string_view extension) {
  // The same file is read once for each extension asked for. The label only names the host in the
  // error message.
  const auto run = TRY(zones.run(member.host, member.zone,
                                 {"/usr/bin/openssl", "x509", "-in", std::string(MEMBER_CHAIN),
                                  "-noout", "-ext", std::string(extension)}));
  return checked_stdout(run,
                        fmt::format("inspect certificate in zone {} on {}", member.zone, label));
}

/// The first check of the member's transport certificate that fails.
Result<> check_member_cert(ZoneRunner& zones, const Member& member, std::string_view label) {
  // Both usages are demanded because a member accepts connections and also opens them to other
  // members. The search is over openssl's printed names, such as "TLS Web Server Authentication",
  // not over OIDs.
  const auto usage = TRY(inspect_certificate(zones, member, label, "extendedKeyUsage"));
  if (!usage.contains("Web Server Authentication")) return fail("no serverAuth EKU");
  if (!usage.contains("Web Client Authentication"))
    return fail("no clientAuth EKU (pre-redesign wildcard?)");

  const auto names = TRY(inspect_certificate(zones, member, label, "subjectAltName"));
  // Matches a name whose first label is exactly fdb: "DNS:fdb.example.com" passes, while a
  // wildcard "DNS:*.example.com" does not.
  if (!names.contains("DNS:fdb.")) return fail("no DNS:fdb.<apex> SAN");

  // Carrying the right usages does not prove that the chain leads to the anchors, so the
  // certificate is also verified once in each role.
  for (const std::string_view purpose : {"sslclient", "sslserver"}) {
    const auto run =
        TRY(zones.run(member.host, member.zone,
                      {"/usr/bin/openssl", "verify", "-purpose", std::string(purpose), "-CAfile",
                       std::string(MEMBER_ANCHORS), std::string(MEMBER_CHAIN)}));
    const auto verdict = TRY(checked_stdout(
        run, fmt::format("verify {} certificate in zone {} on {}", purpose, member.zone, label)));
    // openssl verify prints the file name followed by ": OK" when it succeeds, so the colon ties
    // the match to the verdict rather than to some other text.
    if (!verdict.contains(": OK"))
      return fail("cert does not verify for {} against anchors.pem", purpose);
  }
  return {};
}

// Gives no Result: whatever goes wrong becomes a blocker, and the preflight goes on to the next
// consumer. Only the bundle's readability is tested, not its contents.
void check_consumer_bundle(ZoneRunner& zones, const Consumer& consumer, Blockers& blockers) {
  const auto run = zones.run(consumer.host, consumer.zone,
                             {"/usr/bin/test", "-r", std::string(CONSUMER_BUNDLE)});
  if (!run) {
    blockers.add("consumer {} ({}): {}", consumer.alias, consumer.role, run.error().message());
  } else if (run->status.success()) {
    // Exit status 0 from test -r is the only outcome that adds no blocker.
    println("   consumer {} ({}): /data/fdb-tls bundle present", consumer.alias, consumer.role);
  } else if (run->status.code == 1 && run->err.empty()) {
    // test says "no" with status 1 and prints nothing. Status 1 with text on standard error means
    // that the command failed on its way, which must not be reported as a missing bundle.
    blockers.add("consumer {} ({}): no {}", consumer.alias, consumer.role, CONSUMER_BUNDLE);
  } else {
    // The status is known to be unsuccessful here, so checked_stdout is called for the error it
    // builds, and check.error() is read without asking first.
    const auto check =
        checked_stdout(*run, fmt::format("check {} in zone {} on {}", CONSUMER_BUNDLE,
                                         consumer.zone, consumer.host.location_str()));
    blockers.add("consumer {} ({}): {}", consumer.alias, consumer.role, check.error().message());
  }
}

// --- verify -----------------------------------------------------------------------------------

bool residual_plaintext(const store::FdbProcessStatus& process) {
  return process.address.ends_with(":4500");
}

size_t residual_count(const store::FdbClusterStatus& status) {
  return std::ranges::count_if(status.process_details, residual_plaintext);
}

// The empty list is ruled out first, since all_of holds for an empty range and a status without
// coordinators would otherwise pass as being on TLS.
bool coordinators_on_tls(const store::FdbClusterStatus& status) {
  return !status.coordinator_addresses.empty() &&
         std::ranges::all_of(status.coordinator_addresses,
                             [](const std::string& address) { return address.ends_with(":tls"); });
}

// One good sign is not enough: a cluster can be available while a process is still listed on the
// old port or a client still reports trouble. Each condition here has its line in print_unsettled,
// and one added only here would let run_verify fail without saying why.
bool settled(const store::FdbClusterStatus& status) {
  return status.available && status.data_healthy && tolerates_a_zone(status) &&
         status.recovery_state == "fully_recovered" && residual_count(status) == 0 &&
         coordinators_on_tls(status) && status.client_issues.empty();
}

// Prints every condition that fails, not just the first, so that one read shows the whole distance
// to settled. It prints nothing for a status that meets them all.
void print_unsettled(const store::FdbClusterStatus& status) {
  if (!status.available) println("!! not available");
  if (!status.data_healthy)
    println("!! replication not healthy (data_state={})", debug_text(status.data_state));
  if (!tolerates_a_zone(status)) println("!! fault tolerance below 1");
  if (status.recovery_state != "fully_recovered")
    println("!! recovery_state={} (want fully_recovered)", debug_text(status.recovery_state));
  if (const auto residual = residual_count(status))
    println("!! {} residual :4500 process reference(s)", residual);
  if (!coordinators_on_tls(status))
    println("!! coordinators not all TLS: {}", debug_list(status.coordinator_addresses));
  for (const auto& issue : status.client_issues)
    println("!! client issue {}: {}", issue.name, issue.description);
}

// --- changes ----------------------------------------------------------------------------------

/// An unsuccessful svcadm is a note, never a stop: the zone may be down already.
Result<> svcadm(ZoneRunner& zones, const Host& host, Uuid zone, std::string_view verb) {
  // With -s, svcadm waits until the service has reached the requested state, so a member is down
  // before its files are touched. TRY still passes on an error of the zone runner itself; only an
  // unsuccessful exit or a timeout becomes a note.
  const auto run = TRY(zones.run(
      host, zone, {"/usr/sbin/svcadm", std::string(verb), "-s", std::string(FDB_SERVICE)}));
  if (!run.status.success())
    println("   (svcadm {} {} in {}: {})", verb, FDB_SERVICE, zone, failure_of(run));
  return {};
}

/// A path that is there but is no regular file, such as a FIFO on which a read would wait for
/// ever, is refused before it is read.
Result<> refuse_irregular(ZoneRunner& zones, const Host& host, Uuid zone, const std::string& path) {
  // test -f also says no when the path is absent, so a second question with -e tells a FIFO or
  // directory from nothing at all. An absent path succeeds here, and the caller's cat then finds
  // it missing.
  const auto regular = TRY(zones.run(host, zone, {"/usr/bin/test", "-f", sh_escape(path)}));
  if (regular.status.success()) return {};
  if (regular.timed_out) return fail("test -f {} in {} {}", path, zone, failure_of(regular));
  const auto there = TRY(zones.run(host, zone, {"/usr/bin/test", "-e", sh_escape(path)}));
  if (there.status.success()) return fail("{} in {} is not a regular file", path, zone);
  return {};
}

/// The text before the at sign of a cluster file's one connection line.
std::optional<std::string> connection_head(std::string_view content) {
  for (const auto line : lines(content))
    if (const auto at = line.find('@'); at != line.npos) return std::string(line.substr(0, at));
  return std::nullopt;
}

/// The "description:ID" of the first other member whose cluster file still holds its line.
std::optional<std::string> member_head(const Cluster& cluster, Uuid except) {
  for (const auto& member : cluster.topology.members) {
    // The excepted member is the one whose own file lost its line, so asking it would be of no
    // use. Members that cannot be read are passed over, since any one intact file is enough.
    if (member.zone == except) continue;
    const auto read = cluster.zones.run(member.host, member.zone,
                                        {"/usr/bin/cat", sh_escape(MEMBER_CLUSTER_FILE)});
    if (!read || !read->status.success()) continue;
    if (auto head = connection_head(from_utf8_lossy(read->out))) return head;
  }
  return std::nullopt;
}

/// The paths of one consumer's cluster files. find's exit status is not judged: a tree missing
/// from one place leaves the other's files. Names are separated by NULs, which no name holds.
Result<std::vector<std::string>> consumer_cluster_files(ZoneRunner& zones,
                                                        const Consumer& consumer) {
  // The -print0 output pairs with listed_paths, and a path with spaces or newlines stays whole.
  // Only a timeout is refused, because a listing cut short could silently leave files unrewritten.
  const auto found =
      TRY(zones.run(consumer.host, consumer.zone,
                    {"/usr/bin/find", "/data/etc", "/etc/fdb", "-name", "fdb.cluster", "-print0"}));
  if (found.timed_out) return fail("find in {} {}", consumer.zone, failure_of(found));
  return listed_paths(found.out);
}

/// Yes with `--yes`; no, said aloud, when the operator declines.
Result<bool> confirm(bool yes, std::string_view question) {
  // With yes set, nothing is read from the operator, which lets the command run unattended.
  if (yes) return true;
  if (TRY(prompt_yes_no(question, "--yes").context("read confirmation"))) return true;
  println("aborted");
  return false;
}

// --- the topology -----------------------------------------------------------------------------

/// Every page: a zone beyond the first would be left on the old transport.
Result<std::vector<admin::InfraZone>> active_zones(const Client& client,
                                                   store::InfraZoneKind kind) {
  auto zones =
      TRY(resolve::all_infra_zones(client, kind).context("list {} infra zones", kind.to_debug()));
  // Zones in any other state are dropped before anything is sent to them.
  std::erase_if(zones, [](const admin::InfraZone& zone) {
    return zone.state != store::InfraZoneState::Active;
  });
  // This order carries through to the topology, so members and consumers of one kind are handled
  // by alias on every run. Zones with equal aliases keep the order in which the registry gave
  // them.
  std::ranges::stable_sort(zones, {}, &admin::InfraZone::alias);
  return zones;
}

// Asks the control plane for everything up front, the host of every zone included, because the
// later steps run while its store is down. One zone that cannot be resolved fails the whole load
// rather than being left out.
Result<Topology> resolve_topology(Context& ctx, HostGate gate) {
  const auto client = TRY(ctx.client());
  const ZoneHosts hosts{.cns = TRY(resolve::all_cns(client).context("read CN inventory")),
                        .gate = gate};

  std::vector<Member> members;
  for (const auto& zone : TRY(active_zones(client, store::InfraZoneKind::Fdb))) {
    // A member without a control IP fails the load, since skipping it would leave it untouched by
    // a cutover that moves all the others.
    if (!zone.control_ip) return fail("FDB member {} has no control IP", zone.alias);
    members.push_back({.zone = zone.id,
                       .alias = zone.alias,
                       .control_ip = *zone.control_ip,
                       .host = TRY(hosts.host_of(zone))});
  }
  // Having no consumers is accepted, but without a member there is nothing to run fdbcli in, and
  // the fallback to members.begin() below would have nothing to point at.
  if (members.empty()) return fail("the registry lists no active FDB members");

  std::vector<Consumer> consumers;
  for (const store::InfraZoneKind kind :
       {store::InfraZoneKind::Corveld, store::InfraZoneKind::Dorvad, store::InfraZoneKind::Notifyd,
        store::InfraZoneKind::DorvafsMaster}) {
    for (const auto& zone : TRY(active_zones(client, kind)))
      consumers.push_back({.zone = zone.id,
                           .alias = zone.alias,
                           .role = kind.as_str(),
                           .host = TRY(hosts.host_of(zone))});
  }

  // fdbcli runs here when it can: a remote member costs an ssh for every probe.
  auto fdbcli =
      std::ranges::find_if(members, [](const Member& member) { return !member.host.remote(); });
  if (fdbcli == members.end()) fdbcli = members.begin();
  // Both values are copied before the vector is moved into the result: the initialisers run in
  // order, so reading through the iterator there would come after the move.
  const Uuid fdbcli_zone = fdbcli->zone;
  const Host fdbcli_host = fdbcli->host;
  return Topology{.members = std::move(members),
                  .consumers = std::move(consumers),
                  .fdbcli_zone = fdbcli_zone,
                  .fdbcli_host = fdbcli_host};
}

}  // namespace

ZoneRunner& host_zones() {
  static HostZones zones;
  return zones;
}

// The variable is read on each call and counts only as a whole positive number: "90" gives 90
// seconds, while "90s", "0" and an empty value fall back to five minutes.
Duration zone_command_bound() {
  if (const char* own = std::getenv("CORVELADM_ZONE_TIMEOUT_SECS")) {
    char* end = nullptr;
    const auto seconds = std::strtoull(own, &end, 10);
    if (*own && !*end && seconds > 0) return std::chrono::seconds(seconds);
  }
  return 5min;
}

Result<store::FdbClusterStatus> cluster_status(const Cluster& cluster) {
  const auto& topology = cluster.topology;
  // "status json" is one argument of --exec. It is escaped because the zone's shell splits words,
  // and fdbcli would otherwise receive only "status" there.
  const auto run = TRY(cluster.zones.run(topology.fdbcli_host, topology.fdbcli_zone,
                                         {"/opt/fdb/bin/fdbcli", "-C", "/etc/fdb/fdb.cluster",
                                          "--timeout", "10", "--exec", sh_escape("status json")},
                                         std::nullopt, DOCUMENT_LIMIT));
  if (run.timed_out) return fail("fdbcli status json {}", failure_of(run));
  // A failing exit with a document on standard output is read like a clean one.
  const auto document = stderr_of(run.out);
  if (document.empty()) return fail("fdbcli status json produced no output: {}", stderr_tail(run));
  return store::FdbClusterStatus::from_status_json(document).context("parse fdbcli status json");
}

// Values that the cluster did not report print as "?", which keeps an unknown tolerance apart from
// a tolerance of 0.
std::string health_line(const store::FdbClusterStatus& status) {
  return fmt::format(
      "available={} data_healthy={} fault_tolerance={} recovery={} processes={} clients={}",
      status.available, status.data_healthy,
      tolerance_text(status.max_zone_failures_without_losing_availability),
      status.recovery_state.value_or("?"), status.processes, status.client_count);
}

Result<> wait_available(const Cluster& cluster) {
  for (int probe = 1; probe <= PROBES; ++probe) {
    // A read that fails counts as "not yet", since fdbcli may be unable to answer while the
    // members are starting. The time each read takes comes on top of the pauses, so the seconds
    // shown are approximate.
    if (const auto status = cluster_status(cluster); status && status->available) {
      println(">> available after ~{}s", 5 * probe);
      return {};
    }
    cluster.clock.sleep(PAUSE);
  }
  return fail("database did not become available within ~{}s", PATIENCE_SECONDS);
}

// Asks the running cluster, not a file, so it needs a database that answers; the cutover calls it
// only after wait_available has succeeded.
Result<std::string> live_cluster_id(const Cluster& cluster) {
  const auto status = TRY(cluster_status(cluster));
  if (!status.connection_string) return fail("cluster reported no connection string");
  return cluster_id_of(*status.connection_string);
}

uint32_t run_preflight(const Cluster& cluster) {
  Blockers blockers;
  println("=== PREFLIGHT ===");
  // An unreadable status is one blocker and does not end the report: certificates and bundles are
  // still checked, so a single run shows everything that has to be put right.
  if (const auto status = cluster_status(cluster); !status) {
    blockers.add("cannot read cluster status: {}", status.error().joined());
  } else {
    if (!status->available) blockers.add("cluster not available");
    if (!tolerates_a_zone(*status)) blockers.add("fault tolerance is below 1");
    println("   cluster: {}", health_line(*status));
  }

  for (const auto& member : cluster.topology.members) {
    if (const auto checked = check_member_cert(cluster.zones, member, member.host.location_str());
        checked)
      println("   member {}: internal-CA FDB cert OK", member.alias);
    else
      blockers.add("member {}: {}", member.alias, checked.error().message());
  }
  for (const auto& consumer : cluster.topology.consumers)
    check_consumer_bundle(cluster.zones, consumer, blockers);

  if (blockers.count() == 0)
    println("=== PREFLIGHT: READY ===");
  else
    println("=== PREFLIGHT: NOT READY ({} blocker(s)) ===", blockers.count());
  return blockers.count();
}

Result<> run_verify(const Cluster& cluster) {
  println("=== VERIFY ===");
  for (int attempt = 1; attempt <= PROBES; ++attempt) {
    // Each attempt takes a fresh status, and all conditions must hold in that one read; conditions
    // met in different reads do not add up.
    if (const auto status = cluster_status(cluster); status && settled(*status)) {
      println("   {}", health_line(*status));
      println("=== VERIFY: uniform TLS-only, healthy, no client issues ===");
      return {};
    }
    cluster.clock.sleep(PAUSE);
  }
  // Success comes only from a polling read; this one says what is still wrong.
  const auto status = TRY(cluster_status(cluster));
  print_unsettled(status);
  println("   {}", health_line(status));
  return fail("VERIFY: did not settle within ~{}s", PATIENCE_SECONDS);
}

// The outer Result tells whether the step failed, the optional inside whether a head is known. A
// file that is skipped is therefore a success without a head, not an error.
Result<std::optional<std::string>> rewrite_cluster_file(ZoneRunner& zones, const Host& host,
                                                        Uuid zone, const std::string& path,
                                                        const std::string& peers,
                                                        const LostLine& lost) {
  TRY(refuse_irregular(zones, host, zone, path));
  const auto read = TRY(zones.run(host, zone, {"/usr/bin/cat", sh_escape(path)}));
  if (read.timed_out) return fail("cat {} in {} {}", path, zone, failure_of(read));

  const bool readable = read.status.success();
  std::string content = readable ? from_utf8_lossy(read.out) : std::string();
  // The head is looked for only when there is no text to keep. A file that was read and is blank
  // qualifies; an unreadable one does so only with unreadable_too. Without a lost.head, as with
  // the default LostLine, nothing is restored.
  const auto head = (readable || lost.unreadable_too) && trim(content).empty() && lost.head
                        ? lost.head()
                        : std::nullopt;
  if (head) {
    println("   ({} in {} {}; its connection line is written anew)", path, zone,
            readable ? "is empty" : "cannot be read");
    // Rebuilds just enough of a line for the coordinators to be replaced: the head "desc:id"
    // becomes "desc:id@", and the peers then go behind the at sign.
    content = *head + "@";
  } else if (!readable) {
    println("   (no {} in {} — skipped)", path, zone);
    return std::nullopt;
  }
  const auto rewritten =
      TRY(rewrite_coordinators(content, peers).context("rewrite {} in {}", path, zone));
  // Through the file itself, which keeps its owner, its mode and its place for the clients.
  const auto write = TRY(zones.run(host, zone, {"/usr/bin/tee", sh_escape(path)}, rewritten));
  // tee truncates the file before filling it, so a failure here can leave it empty. That is the
  // state the LostLine handling mends on a later run.
  if (!write.status.success())
    return fail("tee {} in {} failed: {}", path, zone, failure_of(write));
  println("   rewrote {} in {} -> @{}", path, zone, peers);
  // Taken from the new text, so a line restored from another member yields its head as well.
  return connection_head(rewritten);
}

// The peers text goes to both places in each zone: the cluster files that exist now and the
// metadata. Without a cluster_id the secret is left as it stands.
Result<> rewrite_consumers(const Cluster& cluster, const std::string& peers,
                           const std::optional<std::string>& cluster_id,
                           const std::optional<std::string>& known_head) {
  auto& zones = cluster.zones;
  std::vector<std::string> failures;
  const auto note = [&](const Consumer& consumer, const Error& error) {
    failures.push_back(fmt::format("consumer {}: {}", consumer.alias, error.joined()));
    println("!! {}", failures.back());
  };
  for (const auto& consumer : cluster.topology.consumers) {
    println(">> consumer {} ({}): cluster files + metadata -> {}", consumer.alias, consumer.role,
            peers);
    // A failed listing skips only the files; the metadata below is still set for this consumer.
    if (auto files = consumer_cluster_files(zones, consumer); !files) {
      note(consumer, files.error());
    } else {
      // find listed each file, so one that cannot be read is there and lost its line.
      const LostLine lost{.head = [&] { return known_head; }, .unreadable_too = true};
      // Each path is rewritten on its own, so one bad file is noted and the rest are still done. A
      // skipped file comes back as a success and is not counted.
      for (const auto& path : *files)
        if (const auto rewritten =
                rewrite_cluster_file(zones, consumer.host, consumer.zone, path, peers, lost);
            !rewritten)
          note(consumer, rewritten.error());
    }
    if (auto set =
            zones.set_metadata(consumer.host, consumer.zone, "corvel:fdb_cluster_peers", peers);
        !set) {
      // When the peers cannot be set, the secret is not tried for this consumer, so a failing zone
      // is noted once here instead of twice.
      note(consumer, set.error());
    } else if (cluster_id) {
      if (auto secret = zones.set_metadata(consumer.host, consumer.zone,
                                           "corvel:fdb_cluster_secret", *cluster_id);
          !secret)
        note(consumer, secret.error());
    }
  }
  if (failures.empty()) return {};
  return fail("{} consumer step(s) failed; every other consumer was repointed: {}", failures.size(),
              join(failures, "; "));
}

// Stops at the first error, unlike rewrite_consumers. Members handled before that stay disabled
// with their new settings, so a run that fails here leaves the cluster partly or wholly down until
// it is run again or reverted.
Result<std::optional<std::string>> quiesce_members(const Cluster& cluster, const std::string& peers,
                                                   std::string_view mode) {
  auto& zones = cluster.zones;
  std::optional<std::string> head;
  for (const auto& member : cluster.topology.members) {
    println(">> quiesce member {} -> {}", member.alias, mode);
    // The service goes down before its metadata and file change, so that no running member sees a
    // mixture of the old and the new transport.
    TRY(svcadm(zones, member.host, member.zone, "disable"));
    TRY(zones.set_metadata(member.host, member.zone, "corvel:fdb_tls", std::string(mode)));
    TRY(zones.set_metadata(member.host, member.zone, "corvel:fdb_cluster_peers", peers));
    // A file that cannot be read is skipped, since its member may be out of reach; only one
    // that was left empty is written anew.
    const LostLine lost{.head = [&] { return head ? head : member_head(cluster, member.zone); }};
    const auto written = TRY(rewrite_cluster_file(zones, member.host, member.zone,
                                                  std::string(MEMBER_CLUSTER_FILE), peers, lost));
    // The first head found is kept and serves the members that follow, so the other members' files
    // need not be read again. If the first member's file is blank, member_head looks through the
    // others.
    if (!head) head = written;
  }
  return head;
}

// Must follow a complete quiesce_members. A member whose svcadm fails is only noted, and
// wait_available then shows whether the database came up all the same.
Result<> activate_members(const Cluster& cluster) {
  for (const auto& member : cluster.topology.members) {
    println(">> activate member {}", member.alias);
    TRY(svcadm(cluster.zones, member.host, member.zone, "enable"));
  }
  return {};
}

Result<> cutover(const Cluster& cluster, bool yes) {
  // The preflight comes before the question and has no override: --yes skips the prompt, not the
  // blockers.
  if (run_preflight(cluster) > 0) return fail("preflight not READY; refusing cutover");
  println();
  // Declining ends the command as a success, because nothing has been changed yet.
  if (!TRY(confirm(yes, "Cut FoundationDB over to TLS now? This briefly stops the whole cluster.")))
    return {};
  // Built once, so that the members' files and metadata and the consumers' files and metadata all
  // receive the same text.
  const auto peers = coords(cluster.topology.members, true);

  println();
  println("=== CUTOVER (brief full FDB outage) ===");
  println(">> quiescing all members to TLS-only (outage starts)");
  const auto head = TRY(quiesce_members(cluster, peers, "only"));
  println(">> activating all members on TLS");
  TRY(activate_members(cluster));
  // On failure the consumers are not touched, so they still point at plaintext, which is where a
  // revert would bring the members back to.
  TRY(wait_available(cluster).context("TLS cluster did not form; run `corveladm fdb tls revert`"));
  const auto id = TRY(live_cluster_id(cluster));

  println(
      ">> members on TLS; repointing consumers (files in place + durable metadata, no restart)");
  TRY(rewrite_consumers(cluster, peers, id, head));
  cluster.clock.sleep(PAUSE);
  return run_verify(cluster);
}

// Runs without a preflight, since it has to work on a cluster that is down or half moved, where
// the checks would refuse it.
Result<> revert(const Cluster& cluster, bool yes) {
  println();
  if (!TRY(confirm(yes,
                   "Revert FoundationDB to plaintext now? This briefly stops the whole cluster.")))
    return {};
  const auto peers = coords(cluster.topology.members, false);

  println("=== REVERT to plaintext ===");
  println(">> quiescing all members to plaintext/off (outage starts)");
  const auto head = TRY(quiesce_members(cluster, peers, "off"));
  println(">> activating all members on plaintext");
  TRY(activate_members(cluster));
  // Every member listens on plaintext again: the consumers are repointed whatever comes next.
  if (const auto available = wait_available(cluster); !available)
    println("!! {}", available.error().joined());
  // Kept as a Result rather than passed on: if the cluster does not answer, the consumers are
  // still repointed and only their secret is left unchanged.
  const auto id = live_cluster_id(cluster);

  println(
      ">> members on plaintext; repointing consumers -> :4500 (files in place + durable "
      "metadata)");
  TRY(rewrite_consumers(cluster, peers, id ? std::optional(*id) : std::nullopt, head));
  cluster.clock.sleep(PAUSE);
  // This last read only informs. Once the consumers are repointed, a failing status no longer
  // makes the revert fail.
  if (const auto status = cluster_status(cluster))
    println("   {}", health_line(*status));
  else
    println("   (status read failed: {})", status.error().joined());
  println("=== REVERT done ===");
  return {};
}

// Takes no HostGate and gives the persisted form; load_topology turns it into a Topology with its
// gate.
Result<PersistedTopology> load_snapshot(const Path& snapshot) {
  eprintln("   loading topology snapshot {} (corveld not consulted)", snapshot.string());
  return Topology::read_snapshot(snapshot);
}

Result<Topology> load_topology(Context& ctx, HostGate gate, const std::optional<Path>& snapshot,
                               bool best_effort) {
  // Returns before the context is used, so a snapshot serves when the control plane is down, and
  // no new snapshot is written.
  if (snapshot) return Topology::from_persisted(TRY(load_snapshot(*snapshot)), gate);
  auto topology = TRY(resolve_topology(ctx, gate));
  const auto saved = topology.persist_in(SNAPSHOT_DIRECTORY, ctx.clock, gate);
  if (saved) {
    eprintln("   topology snapshot: {} (re-run with `--topology {}` if corveld is down)",
             saved->string(), saved->string());
  } else if (best_effort) {
    eprintln("   (warning: could not write topology snapshot: {})", saved.error().joined());
  } else {
    // Without a snapshot, a cutover that stopped half-way could not find its zones again while
    // corveld is down, so the load fails before anything has been changed.
    return saved.error().context(
        "topology snapshot is required before FDB TLS preflight or cutover");
  }
  return topology;
}

}  // namespace corveladm::fdb_tls_cutover
