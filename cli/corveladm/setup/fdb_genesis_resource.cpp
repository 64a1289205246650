/*
 * Plans and performs the one-time creation of the database, taking the version stamp in the zone
 * as the sign that it is done. Applying runs four steps in a fixed order: wait for the zone's
 * marker, make sure that a database answers, consume the authorization, write the stamp. The stamp
 * comes last because plan looks at nothing else; a run cut short before it goes through all the
 * steps again, and an existing database is then accepted as it is.
 */
#include "corveladm/setup/fdb_genesis_resource.hpp"

#include <chrono>

#include "corvel-base/log.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corveladm/setup/discovery.hpp"
#include "corveladm/setup/fdb_genesis.hpp"
#include "corveld-quarn/backend/host.hpp"
#include "host-resources/resources/real_host.hpp"

namespace corveladm::setup {
namespace {

using namespace std::chrono_literals;
using host_resources::change::Change;
using host_resources::change::ChangeSet;

constexpr corvel::Logger LOG{"corveladm::setup"};

constexpr std::string_view CREATE = "configure new single ssd";
constexpr std::string_view STATUS = "status minimal";
constexpr Duration MARKER_POLL = 100ms;
constexpr Duration MARKER_DEADLINE = 30s;
constexpr Duration DATABASE_POLL = 250ms;
constexpr Duration DATABASE_DEADLINE = 120s;

// Matching ignores case. An answer of "The database is unavailable" does not match, since
// "database is available" is not part of it.
bool available(std::string_view output) {
  const auto lower = ascii_lower(output);
  return lower.contains("database is available") || lower.contains("fully replicated");
}

// An answer that the database already exists counts as success, so a creation whose first reply
// was lost does not fail on the retry.
bool created(std::string_view output) {
  const auto lower = ascii_lower(output);
  return lower.contains("database created") || lower.contains("database already created") ||
         lower.contains("database already exists");
}

int64_t whole_milliseconds(Duration duration) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

}  // namespace

Result<std::optional<Uuid>> LiveFdbGenesisHost::zone_lookup(std::string_view alias) const {
  return host_->zone_lookup(alias);
}

Result<std::optional<std::string>> LiveFdbGenesisHost::zone_read_file(const Uuid& zone,
                                                                      std::string_view path) const {
  return host_->zone_read_file(zone, path);
}

Result<ProcessOutput> LiveFdbGenesisHost::fdbcli(const Uuid& zone, std::string_view timeout,
                                                 std::string_view command) const {
  return run_zone_fdbcli(*setup_host_, zone, timeout, command);
}

std::string LiveFdbGenesisHost::diagnostics(const Uuid& zone) const {
  return fdb_genesis_diagnostics(*setup_host_, zone);
}

Result<> LiveFdbGenesisHost::consume_authorization(const Uuid& zone) const {
  corvel::quarn::HostBackend backend(gate_);
  return consume_fdb_genesis_authorization(backend, zone);
}

Result<> LiveFdbGenesisHost::stamp(const Uuid& zone) const {
  return stamp_fdb_data_version(zone);
}

FdbGenesisResource::FdbGenesisResource(std::string zone, std::shared_ptr<const FdbGenesisHost> host,
                                       Clock& clock)
    : zone(std::move(zone)), host_(std::move(host)), clock_(&clock) {
  // The parameter hides the member and has been moved from by now, so the id must be built from
  // this->zone.
  resource_id = fmt::format("fdb-genesis:{}", this->zone);
}

Result<std::vector<ChangeSet>> FdbGenesisResource::plan(bool teardown, bool apply,
                                                        std::span<const ChangeSet>) const {
  auto set = ChangeSet::for_resource("fdb-genesis", zone, teardown);
  // Teardown returns before the host is asked anything, and never deletes the database by itself.
  if (teardown) {
    set.push(Change::noop("database", "preserved until the FDB zone is removed"));
    return std::vector{std::move(set)};
  }

  // A zone that does not exist yet and a stamp that cannot be read both fall through to the create
  // below, so a plan made before the zone is built still shows the genesis.
  if (const auto found = TRY(host_->zone_lookup(zone))) {
    if (const auto stamp = TRY(host_->zone_read_file(*found, FDB_DATA_VERSION))) {
      const auto held = trim(*stamp);
      // A stamp with another format means the zone already has data, so it is an error and neither
      // a no-op nor a reason to create.
      if (held != FDB_GENESIS_DATA_FORMAT)
        return fail("refusing FDB genesis in {}: {} contains {}, expected {}", zone,
                    FDB_DATA_VERSION, quote(held), FDB_GENESIS_DATA_FORMAT);
      set.push(Change::noop("database", "configured"));
      return std::vector{std::move(set)};
    }
  }

  set.push(Change::create("database", "single / ssd"));
  // Runs inside plan, so a failed genesis fails the call and its change set is not returned.
  if (apply) TRY(apply_genesis());
  return std::vector{std::move(set)};
}

Result<> FdbGenesisResource::apply_genesis() const {
  // Looked up afresh, because plan also gets here when it found no zone; by this point one must
  // exist.
  const auto found = TRY(host_->zone_lookup(zone));
  if (!found) return fail("FDB genesis zone {} disappeared", quote(zone));
  TRY(wait_for_authorization(*found));
  TRY(ensure_database(*found));
  // Consumed before the stamp is written. In the other order, a crash in between would leave a
  // stamp that makes later plans do nothing while the metadata still authorized a genesis.
  TRY(host_->consume_authorization(*found));
  return host_->stamp(*found);
}

Result<> FdbGenesisResource::wait_for_authorization(const Uuid& uuid) const {
  LOG.info("waiting for FoundationDB genesis authorization zone_uuid={}", uuid);
  const Duration start = clock_->monotonic();
  while (true) {
    // Only an absent marker is waited for; one with the wrong content ends the wait at once. The
    // read comes before the deadline test, so a marker that appears during the last pause is still
    // seen.
    if (const auto marker = TRY(host_->zone_read_file(uuid, FDB_GENESIS_MARKER))) {
      const auto held = trim(*marker);
      if (held != FDB_GENESIS_DATA_FORMAT)
        return fail(
            "refusing FDB genesis in {}: {} contains {}, expected {}; a missing {} alone is not "
            "authority to run {}",
            zone, FDB_GENESIS_MARKER, quote(held), FDB_GENESIS_DATA_FORMAT, FDB_DATA_VERSION,
            quote(CREATE));
      LOG.info("FoundationDB genesis authorized zone_uuid={} elapsed_ms={}", uuid,
               whole_milliseconds(clock_->monotonic() - start));
      return {};
    }
    if (clock_->monotonic() >= start + MARKER_DEADLINE)
      return fail(
          "timed out waiting for FDB genesis authorization in {}: {} was not created; a missing "
          "{} alone is not authority to run {}\n{}",
          zone, FDB_GENESIS_MARKER, FDB_DATA_VERSION, quote(CREATE), host_->diagnostics(uuid));
    clock_->sleep(MARKER_POLL);
  }
}

// One deadline covers both the creation and the wait for the new database to answer.
Result<> FdbGenesisResource::ensure_database(const Uuid& uuid) const {
  const Duration deadline = clock_->monotonic() + DATABASE_DEADLINE;
  auto status = [&]() -> Result<std::string> {
    return fdb_output(TRY(host_->fdbcli(uuid, "2", STATUS)));
  };

  // Status is asked before each attempt to create, so a database left by an interrupted run is
  // used and no creation is sent to it.
  while (true) {
    if (available(TRY(status()))) {
      LOG.info("FoundationDB genesis is available zone_uuid={}", uuid);
      return {};
    }
    const auto answer = fdb_output(TRY(host_->fdbcli(uuid, "30", CREATE)));
    // Only the text of the answer decides. Any answer not recognised is retried after 250 ms until
    // the deadline, and the last one goes into the timeout message.
    if (created(answer)) break;
    if (clock_->monotonic() >= deadline)
      return fail("timed out creating the FoundationDB database in zone {}: {}\n{}", uuid, answer,
                  host_->diagnostics(uuid));
    clock_->sleep(DATABASE_POLL);
  }

  // Creation being accepted does not mean that the database answers yet. This loop has only what
  // is left of the shared deadline: if creation took 100 seconds, 20 remain. At least one status
  // is read even when nothing remains.
  while (true) {
    const auto last = TRY(status());
    if (available(last)) {
      LOG.info("FoundationDB genesis is available zone_uuid={}", uuid);
      return {};
    }
    if (clock_->monotonic() >= deadline)
      return fail("FoundationDB was created but did not become available in zone {}: {}\n{}", uuid,
                  last, host_->diagnostics(uuid));
    clock_->sleep(DATABASE_POLL);
  }
}

}  // namespace corveladm::setup
