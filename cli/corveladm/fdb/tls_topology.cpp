/*
 * Carries a picture of the database's zones between three forms: a Topology whose hosts can be
 * reached, the PersistedTopology that goes to JSON, and the TopologyView for display. Loading runs
 * through read_snapshot, check and from_persisted; saving goes through to_persisted into a file
 * that must be new, then takes the loading path again as proof. The free functions at the end only
 * work on text: they build coordinator addresses and take cluster files and connection strings
 * apart.
 */
#include "corveladm/fdb/tls_topology.hpp"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "corvel-base/descriptor.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"

namespace corveladm::fdb_tls_cutover {

// Members and consumers share this record: to_persisted gives a member no role and a consumer no
// control_ip.
CORVEL_RECORD(PersistedZone, omit_absent, FIELD(zone), FIELD(alias), FIELD(role), FIELD(control_ip),
              FIELD(admin_ip));
CORVEL_RECORD(PersistedTopology, FIELD(generated_at), FIELD(fdbcli_zone), FIELD(members),
              FIELD(consumers));
CORVEL_RECORD(ZoneView, omit_absent, FIELD(zone), FIELD(alias), FIELD(role), FIELD(control_ip),
              FIELD(location));
CORVEL_RECORD(TopologyView, FIELD(members), FIELD(consumers), FIELD(tls_coordinators),
              FIELD(plain_coordinators));

namespace {

// The counterpart of `host.remote()` in to_persisted: an absent address stands for this machine.
// The two must agree, or a saved topology would load with other hosts.
Host host_at(const std::optional<Ipv4Addr>& admin_ip, HostGate gate) {
  return admin_ip ? Host::node(*admin_ip) : Host::local(gate);
}

/// The snapshot directory, made if missing, and refused unless it is this user's own directory:
/// another user's folder, or a link planted in /var/tmp, must not receive or supply a topology.
Result<> private_directory(const Path& directory) {
  // Only the parents are made this way. The last component is left to mkdir, so that it has mode
  // 0700 from the moment it exists.
  TRY(make_directories(directory.parent_path()));
  // EEXIST is the ordinary case from the second run on; the checks below then judge what is there.
  if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return last_os_error();
  struct stat seen{};
  // lstat describes a link itself. stat would follow it, and the S_ISLNK test could never be true.
  if (::lstat(directory.c_str(), &seen) != 0) return last_os_error();
  if (S_ISLNK(seen.st_mode)) return fail("{} is a symbolic link", directory);
  if (!S_ISDIR(seen.st_mode)) return fail("{} is not a directory", directory);
  if (seen.st_uid != ::geteuid())
    return fail("{} belongs to uid {}, not to this user", directory, seen.st_uid);
  return {};
}

/// A new file of that name, never one that is there already, nor through a link.
Result<> write_new(const Path& path, std::string_view bytes) {
  // O_EXCL makes the call fail when the name is taken, so a snapshot is never overwritten, not
  // even by a run that picks the same name in the same second. The umask narrows the 0666.
  const auto file = TRY(open_file(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666));
  return write_all(file.get(), bytes);
}

}  // namespace

// These rules are what from_persisted builds on: it dereferences each member's control_ip and the
// search result for the fdbcli zone without testing them again. A rule dropped here needs a test
// there.
Result<> Topology::check(const PersistedTopology& persisted) {
  for (const auto& entry : persisted.members) {
    if (!entry.control_ip) return fail("member {} has no control IP", entry.alias);
  }
  // An empty list passes the loop above. Without this test it would be reported as a missing
  // fdbcli zone, which hides the real cause.
  if (persisted.members.empty()) return fail("topology snapshot lists no members");
  if (std::ranges::find(persisted.members, persisted.fdbcli_zone, &PersistedZone::zone) ==
      persisted.members.end()) {
    return fail("fdbcli zone {} is not among the members", persisted.fdbcli_zone);
  }
  return {};
}

Result<Topology> Topology::from_persisted(const PersistedTopology& persisted, HostGate gate) {
  TRY(check(persisted));
  std::vector<Member> members;
  // The order of entries is kept because coords lists the coordinators in member order.
  for (const auto& entry : persisted.members) {
    members.push_back({.zone = entry.zone,
                       .alias = entry.alias,
                       .control_ip = *entry.control_ip,
                       .host = host_at(entry.admin_ip, gate)});
  }
  // A consumer without a role gets an empty one, which to_persisted then writes out, so such an
  // entry gains a role field when it is saved again.
  std::vector<Consumer> consumers;
  for (const auto& entry : persisted.consumers)
    consumers.push_back({.zone = entry.zone,
                         .alias = entry.alias,
                         .role = entry.role.value_or(""),
                         .host = host_at(entry.admin_ip, gate)});

  // Copied out before `members` is moved from in the return below. The search cannot come up
  // empty, since check found this zone among the same entries.
  const Host fdbcli_host = std::ranges::find(members, persisted.fdbcli_zone, &Member::zone)->host;
  return Topology{.members = std::move(members),
                  .consumers = std::move(consumers),
                  .fdbcli_zone = persisted.fdbcli_zone,
                  .fdbcli_host = fdbcli_host};
}

Result<PersistedTopology> Topology::read_snapshot(const Path& path) {
  const auto bytes = TRY(read_file(path).context("read topology snapshot {}", path.string()));
  // Comes before parsing, so that stray bytes are reported as a fault in reading the file and not
  // as broken JSON.
  TRY(check_utf8(bytes).context("read topology snapshot {}", path.string()));
  auto persisted = TRY(record::from_json<PersistedTopology>(bytes).context(
      "parse topology snapshot {}", path.string()));
  // from_file has this done a second time by from_persisted. It is needed here for callers that
  // stop at the document and never build hosts.
  TRY(check(persisted));
  return persisted;
}

Result<Topology> Topology::from_file(const Path& path, HostGate gate) {
  return from_persisted(TRY(read_snapshot(path)), gate);
}

PersistedTopology Topology::to_persisted(Time generated_at) const {
  PersistedTopology persisted{.generated_at = generated_at.to_rfc3339(),
                              .fdbcli_zone = fdbcli_zone};
  for (const auto& member : members)
    persisted.members.push_back({.zone = member.zone,
                                 .alias = member.alias,
                                 .control_ip = member.control_ip,
                                 .admin_ip = member.host.remote()});
  for (const auto& consumer : consumers)
    persisted.consumers.push_back({.zone = consumer.zone,
                                   .alias = consumer.alias,
                                   .role = consumer.role,
                                   .admin_ip = consumer.host.remote()});
  return persisted;
}

TopologyView Topology::view() const {
  // The time is a placeholder: view_of does not read generated_at.
  return view_of(to_persisted(Time{}));
}

TopologyView Topology::view_of(const PersistedTopology& persisted) {
  const auto location = [](const PersistedZone& zone) {
    return zone.admin_ip ? zone.admin_ip->to_string() : "local";
  };
  TopologyView view;
  for (const auto& member : persisted.members) {
    view.members.push_back({.zone = member.zone,
                            .alias = member.alias,
                            .control_ip = member.control_ip,
                            .location = location(member)});
    // check refuses such a member, but view_of also takes documents that did not pass through it.
    // The member is still shown, and adds no coordinator address.
    if (!member.control_ip) continue;
    view.tls_coordinators.push_back(tls_addr(*member.control_ip));
    view.plain_coordinators.push_back(plain_addr(*member.control_ip));
  }
  for (const auto& consumer : persisted.consumers)
    view.consumers.push_back({.zone = consumer.zone,
                              .alias = consumer.alias,
                              .role = consumer.role.value_or(""),
                              .location = location(consumer)});
  return view;
}

Result<Path> Topology::persist_in(const Path& directory, Clock& clock, HostGate gate) const {
  TRY(private_directory(directory).context("create {}", directory.string()));
  // Two readings of the clock: the name's first, then the document's.
  const Path path = directory / snapshot_name(clock.now());
  const auto document = record::to_json_pretty(to_persisted(clock.now()));
  // If this or the verification fails, whatever was written stays on disk; no step here removes
  // it.
  TRY(write_new(path, document).context("write {}", path.string()));

  // The proof is that the file reads back as a topology, with every check of a reader's.
  TRY(from_file(path, gate).context("verify {}", path.string()));
  return path;
}

// The name resolves to one second, and its fields run from year to second, so sorting names sorts
// snapshots by time.
std::string snapshot_name(Time at) {
  return at.format("fdb-tls-topology-%Y%m%dT%H%M%SZ.json");
}

std::string plain_addr(Ipv4Addr address) {
  return fmt::format("{}:4500", address);
}

std::string tls_addr(Ipv4Addr address) {
  return fmt::format("{}:4501:tls", address);
}

std::string coords(const std::vector<Member>& members, bool tls) {
  return join(members, ",", [&](const Member& member) {
    return tls ? tls_addr(member.control_ip) : plain_addr(member.control_ip);
  });
}

Result<std::string> rewrite_coordinators(std::string_view content, std::string_view peers) {
  auto all = lines(content);
  // Every line with an '@' counts, a comment line too, so a file with an address in a comment is
  // refused rather than rewritten in the wrong place.
  const auto connection_lines =
      std::ranges::count_if(all, [](std::string_view line) { return line.contains('@'); });
  if (connection_lines != 1)
    return fail("cluster file has {} '@' line(s), want exactly 1", connection_lines);

  std::string rewritten;
  for (const auto line : all) {
    if (const auto at = line.find('@'); at != std::string_view::npos)
      rewritten += fmt::format("{}@{}", line.substr(0, at), peers);
    else
      rewritten += line;
    rewritten += '\n';
  }
  return rewritten;
}

Result<std::string> cluster_id_of(std::string_view connection_string) {
  const auto at = connection_string.find('@');
  // Looks for the colon only before the '@', since the coordinators contain colons as well.
  // Without an '@' the result is npos too, so one test covers both malformed shapes.
  const auto colon = at == std::string_view::npos ? at : connection_string.substr(0, at).rfind(':');
  if (colon == std::string_view::npos)
    return fail("parse cluster id from {}", record::to_json(std::string(connection_string)));
  return std::string(connection_string.substr(colon + 1, at - colon - 1));
}

Result<std::vector<std::string>> listed_paths(std::string_view output) {
  std::vector<std::string> paths;
  // The length is given because a view made from the bare literal would end at the NUL and be
  // empty.
  for (const auto name : split(output, std::string_view("\0", 1))) {
    // -print0 puts a NUL after each path, the last one included, so an empty piece is no path.
    if (name.empty()) continue;
    // The lossy conversion replaces invalid bytes, so any difference means that the name was not
    // UTF-8.
    if (from_utf8_lossy(name) != name)
      return fail("found a cluster file whose name is not UTF-8: {}",
                  record::to_json(from_utf8_lossy(name)));
    paths.emplace_back(name);
  }
  return paths;
}

}  // namespace corveladm::fdb_tls_cutover
