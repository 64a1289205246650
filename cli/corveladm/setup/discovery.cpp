/*
 * Recovers secrets and addresses that an earlier run left on this host, and makes new ones only
 * where nothing exists to recover. Each lookup goes from a zone's alias to its files or metadata,
 * so a repeated setup keeps the credentials its running services already use. The identity secret
 * is guarded most closely: before minting one, the code asks FoundationDB whether a store already
 * depends on an older value. The remaining helpers derive defaults for memory, resolver and
 * gateway, and these fall back quietly instead of failing.
 */
#include "corveladm/setup/discovery.hpp"

#include <algorithm>
#include <array>

#include "corvel-base/number.hpp"
#include "corvel-base/random.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/json.hpp"
#include "corveladm/session/zone_exec.hpp"
#include "corveld-quarn/journal.hpp"
#include "corveld-store/infra/fdb_address.hpp"

namespace corveladm::setup {
namespace {

constexpr std::string_view FDB0 = "corvel-fdb0";
constexpr std::string_view FDB1 = "corvel-fdb1";
constexpr std::string_view CORVELD = "corvel-corveld";
constexpr std::string_view CORVELD1 = "corvel-corveld1";
constexpr std::string_view DORVAD0 = "corvel-dorvad0";

constexpr std::string_view IDENTITY_SECRET_KEY = "corvel:duzazadov_admin_client_secret";

constexpr std::string_view DORVAD_SECRETS_FILE = "/data/etc/dorvad/secrets.env";
constexpr std::string_view DORVAD_CAP_KEY_FILE = "/data/etc/dorvad/cap-token.key";

/// `cat PATH` in the zone, when it starts and succeeds.
std::optional<std::string> zone_cat(const SetupHost& host, const Uuid& zone,
                                    std::string_view path) {
  // A command that could not start and a file that could not be read look the same to the caller,
  // which suits lookups that have a fallback.
  auto run = zone_exec(host, zone, {"cat", std::string(path)});
  if (!run || !run->status.success()) return std::nullopt;
  return std::move(run->out);
}

/// A non-empty metadata value.
Result<std::optional<std::string>> metadata_text(const SetupHost& host, const Uuid& zone,
                                                 std::string_view key) {
  auto value = TRY(host.zone_metadata(zone, key));
  // An empty value is treated as absent, so that it is never taken for a secret. A failed read
  // remains an error.
  if (value && value->empty()) value.reset();
  return value;
}

/// The value of KEY on the first line that begins exactly "KEY=", trimmed.
std::optional<std::string> env_value(std::string_view text, std::string_view key) {
  for (auto line : split(text, "\n")) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    // The "=" must follow the key at once: looking for "TOKEN" does not match "TOKEN_ID=5", nor a
    // line with blanks before the key.
    if (auto rest = strip_prefix(line, key); rest && rest->starts_with('=')) {
      return std::string(trim(rest->substr(1)));
    }
  }
  return std::nullopt;
}

// Unlike `zone_cat`, this reports each failure, because a file that cannot be read must not be
// mistaken for one that is absent. The output is returned unchanged, which matters for the binary
// key.
Result<std::string> read_dorvad_file(const SetupHost& host, const Uuid& zone,
                                     std::string_view path) {
  const auto run = TRY(
      zone_exec(host, zone, {"cat", std::string(path)}).context("zlogin {} cat {}", zone, path));
  if (!run.status.success()) {
    return fail("read {} from corvel-dorvad0 ({}): {}", path, zone, trim(from_utf8_lossy(run.err)));
  }
  return run.out;
}

constexpr std::string_view STORE_CHECK = "checking corvel-fdb0 for a durable duzazadov store";

Result<Secret> mint_unless_store_exists(const SetupHost& host) {
  // When both zones exist, corvel-fdb1 is the one probed; corvel-fdb0 is the fallback.
  auto fdb = TRY(host.zone_lookup(FDB1).context(STORE_CHECK));
  if (!fdb) fdb = TRY(host.zone_lookup(FDB0).context(STORE_CHECK));
  // Without either zone there is no database that could hold a store, so a new secret conflicts
  // with nothing.
  if (!fdb) return hex64();

  auto keyspace = identity_keyspace(host, *fdb);
  if (keyspace) {
    if (*keyspace == IdentityKeyspace::Empty) return hex64();
    return fail(
        "the FoundationDB cluster corvel-fdb0 ({}) coordinates already holds an duzazadov store, "
        "and no corveld zone carries {}; duzazadov holds the hash of a `corvel-admin` secret this "
        "run cannot recover, and minting a fresh one would break every SSO sign-in permanently. "
        "Restore the corveld zone that carried the value, or destroy corvel-fdb0 and re-run "
        "genesis",
        *fdb, IDENTITY_SECRET_KEY);
  }

  // A database that never came up after its genesis cannot hold a store yet, nor can a zone
  // whose creation was cut off: its database is configured only once the zone is made.
  const auto genesis = host.zone_metadata(*fdb, "corvel:fdb_genesis");
  // Reached only when the keyspace could not be read. The flag or a leftover journal proves that
  // there is no store; with neither, the read error is returned and nothing is minted.
  if (genesis && *genesis && trim(**genesis) == "true") return hex64();
  const auto journal = Path(corvel::quarn::JOURNAL_DIRECTORY) / fmt::format("{}.journal", *fdb);
  if (host.read_file(journal)) return hex64();
  return keyspace.error()
      .context(fmt::format(
          "corvel-fdb0 ({}) exists and its identity keyspace could not be read, so this run "
          "cannot rule out an duzazadov store holding the hash of a `corvel-admin` secret it "
          "cannot recover, and minting a fresh one over it would break every SSO sign-in "
          "permanently. Boot corvel-fdb0 and let its database become available, then re-run; or "
          "destroy corvel-fdb0 and re-run genesis",
          *fdb))
      .context(std::string(STORE_CHECK));
}

std::string random_hex(size_t bytes) {
  return to_hex(random_bytes(bytes));
}

}  // namespace

// A nonzero exit of fdbcli is not an error here, so callers must look at the status themselves.
// `timeout` is in seconds, as text.
Result<ProcessOutput> run_zone_fdbcli(const SetupHost& host, const Uuid& zone,
                                      std::string_view timeout, std::string_view command) {
  // zlogin hands its words to the zone's shell, so the command goes as one quoted word.
  return zone_exec(host, zone,
                   {"/opt/fdb/bin/fdbcli", "-C", "/etc/fdb/fdb.cluster", "--timeout",
                    std::string(timeout), "--exec", sh_escape(command)})
      .context("zlogin fdbcli {} in zone {}", record::to_json(std::string(command)), zone);
}

// Joins both streams, so that a message is found whichever one fdbcli wrote it to.
std::string fdb_output(const ProcessOutput& output) {
  const auto joined =
      fmt::format("{} {}", from_utf8_lossy(output.out), from_utf8_lossy(output.err));
  return std::string(trim(joined));
}

// The "range limited to" line shows that the query really ran; without it the result is unknown,
// not empty. fdbcli prints each key after a backquote, so "Range limited to 1 keys" followed by a
// line starting with a backquote means Present, and the first line alone means Empty.
std::optional<IdentityKeyspace> classify_identity_keyspace(std::string_view text) {
  if (ascii_lower(text).find("range limited to") == std::string::npos) return std::nullopt;
  for (const auto line : split(text, "\n")) {
    if (trim_start(line).starts_with('`')) return IdentityKeyspace::Present;
  }
  return IdentityKeyspace::Empty;
}

std::string identity_keyspace_probe_exec() {
  // "0" is the character right after "/" in ASCII, so this half-open range covers exactly the keys
  // that begin with "identity/". One key is enough to prove that a store exists.
  return fmt::format("getrangekeys {} {} 1", "identity/", "identity0");
}

Result<IdentityKeyspace> identity_keyspace(const SetupHost& host, const Uuid& zone) {
  const auto run = TRY(run_zone_fdbcli(host, zone, "15", identity_keyspace_probe_exec()));
  const auto text = fdb_output(run);
  // A failed command is not classified, even if its output looks complete; its text goes into the
  // error.
  const auto keyspace = run.status.success() ? classify_identity_keyspace(text) : std::nullopt;
  if (!keyspace) return fail("reading the identity keyspace in zone {}: {}", zone, text);
  return *keyspace;
}

std::optional<std::pair<std::string, std::string>> parse_fdb_cluster_line(std::string_view text) {
  const auto halves = split_once(trim(text), "@");
  if (!halves) return std::nullopt;
  const auto [head, coordinators] = *halves;
  const auto colon = head.find(':');
  // The description must be exactly "corvel", six characters, which puts the colon at index 6. A
  // missing colon fails the same test.
  if (colon != 6 || head.substr(0, 6) != "corvel") return std::nullopt;
  const auto id = head.substr(colon + 1);
  if (id.empty()) return std::nullopt;

  std::vector<std::string> peers;
  for (const auto piece : split(coordinators, ",")) {
    const auto peer = trim(piece);
    if (peer.empty()) continue;
    const auto address = store::FdbAddress::parse(peer);
    // A peer that does not parse is kept as it was written, so no coordinator is dropped from the
    // list.
    peers.push_back(address ? address->peer_entry() : std::string(peer));
  }
  if (peers.empty()) return std::nullopt;
  return std::pair{std::string(id), join(peers, ",")};
}

Result<DiscoveredFdb> discover_fdb_cluster(const SetupHost& host) {
  return [&]() -> Result<DiscoveredFdb> {
    const auto zone = TRY(host.zone_lookup(FDB0));
    if (!zone) return DiscoveredFdb{};

    // The cluster file is preferred to the metadata. The second path is tried only when the first
    // cannot be read, not when its text fails to parse.
    auto text = zone_cat(host, *zone, "/etc/fdb/fdb.cluster");
    if (!text) text = zone_cat(host, *zone, "/data/etc/fdb/fdb.cluster");
    if (text) {
      if (auto line = parse_fdb_cluster_line(from_utf8_lossy(*text))) {
        return DiscoveredFdb{.secret = Secret(std::move(line->first)),
                             .peers = std::move(line->second)};
      }
    }

    // Either field may stay empty here, so callers cannot assume that a secret comes with peers.
    DiscoveredFdb found;
    if (auto secret = TRY(metadata_text(host, *zone, "corvel:fdb_cluster_secret"))) {
      found.secret = Secret(std::move(*secret));
    }
    found.peers = TRY(metadata_text(host, *zone, "corvel:fdb_cluster_peers"));
    return found;
  }()
                      .context("checking corvel-fdb0 for an existing FDB cluster");
}

// A pinned value wins unless it is empty or the word "generate". A discovered secret comes before
// a new one, since a fresh value would not match the cluster that already exists.
Secret choose_fdb_secret(const std::optional<std::string>& pinned,
                         std::optional<Secret> discovered) {
  if (pinned && !pinned->empty() && *pinned != "generate") return Secret(*pinned);
  if (discovered) return std::move(*discovered);
  return new_fdb_secret();
}

// No zone means no secrets, but a zone whose files are unreadable or incomplete is an error.
// Otherwise the caller would mint new credentials beside a store that still uses the old ones.
Result<std::optional<DorvadSecrets>> discover_dorvad_secrets(const SetupHost& host) {
  const auto zone = TRY(host.zone_lookup(DORVAD0));
  if (!zone) return std::optional<DorvadSecrets>();

  const auto env = from_utf8_lossy(TRY(read_dorvad_file(host, *zone, DORVAD_SECRETS_FILE)));
  // The key file is taken as raw bytes and turned into hex below; decoding it as text first could
  // alter it.
  const auto cap_key = TRY(read_dorvad_file(host, *zone, DORVAD_CAP_KEY_FILE));

  std::array<std::string, 3> values;
  constexpr std::array<std::string_view, 3> KEYS = {
      "DORVAD_ADMIN_TOKEN", "DORVAD_ROOT_ACCESS_KEY_ID", "DORVAD_ROOT_SECRET_ACCESS_KEY"};
  // The order of KEYS fixes which element of `values` goes to which field in the return below.
  for (size_t i = 0; i < KEYS.size(); ++i) {
    auto value = env_value(env, KEYS[i]);
    if (!value) return fail("secrets.env in corvel-dorvad0 has no {}", KEYS[i]);
    values[i] = std::move(*value);
  }
  return DorvadSecrets{.cap_key_hex = Secret(to_hex(cap_key)),
                       .admin_token = Secret(std::move(values[0])),
                       .root_access_key_id = std::move(values[1]),
                       .root_secret_access_key = Secret(std::move(values[2]))};
}

Result<DorvadSecrets> dorvad_credentials(const SetupHost& host) {
  auto found =
      TRY(discover_dorvad_secrets(host).context("checking corvel-dorvad0 for existing secrets"));
  // Found credentials are used as a complete set; old and new values are never mixed.
  if (found) return std::move(*found);

  DorvadSecrets minted;
  minted.cap_key_hex = hex64();
  minted.admin_token = hex64();
  minted.root_access_key_id = new_root_access_key_id();
  minted.root_secret_access_key = hex64();
  return minted;
}

Result<Secret> identity_admin_client_secret(const SetupHost& host) {
  auto carried = [&]() -> Result<std::optional<std::string>> {
    // corvel-corveld1 is asked first, so its value wins when both zones carry one. A zone without
    // the value does not end the search.
    for (const auto alias : {CORVELD1, CORVELD}) {
      if (const auto zone = TRY(host.zone_lookup(alias))) {
        if (auto secret = TRY(metadata_text(host, *zone, IDENTITY_SECRET_KEY))) return secret;
      }
    }
    return std::optional<std::string>();
  }();
  auto secret = TRY(std::move(carried).context(
      "checking the corveld zones for an existing duzazadov admin client secret"));
  // A carried secret is reused without asking the database; the store check runs only when neither
  // zone has one.
  if (secret) return Secret(std::move(*secret));

  return mint_unless_store_exists(host);
}

uint64_t fdb_memory_for(std::string_view prtconf_output) {
  const auto mib = parse_int<uint64_t>(trim(prtconf_output));
  if (!mib) return 2;
  // One unit for each 8192 MiB, held between 2 and 8: 8192 gives 1 and is raised to 2, 32768 gives
  // 4, and 131072 gives 16 and is cut to 8. Output that is no number also gives 2.
  return std::clamp<uint64_t>(*mib / 8192, 2, 8);
}

uint64_t host_memory_default(const SetupHost& host) {
  const auto run = host.run({"prtconf", "-m"});
  if (!run || !run->status.success()) return 2;
  return fdb_memory_for(from_utf8_lossy(run->out));
}

std::optional<std::string> resolver_in(std::string_view resolv_conf) {
  // A line of the keyword and blanks alone is a nameserver line without an address.
  for (const auto line : split(resolv_conf, "\n")) {
    if (auto rest = strip_prefix(trim_start(line), "nameserver ")) {
      // The first nameserver line decides. If its address is blank the result is empty, even when
      // a later line has one.
      const auto address = trim(*rest);
      if (address.empty()) return std::nullopt;
      return std::string(address);
    }
  }
  return std::nullopt;
}

std::optional<std::string> detect_resolver(const SetupHost& host) {
  const auto text = host.read_file("/etc/resolv.conf");
  if (!text) return std::nullopt;
  return resolver_in(*text);
}

std::optional<std::string> detect_gateway(const SetupHost& host) {
  const auto run = host.run({"route", "-n", "get", "default"});
  if (!run || !run->status.success()) return std::nullopt;
  for (const auto line : split(from_utf8_lossy(run->out), "\n")) {
    if (auto rest = strip_prefix(trim(line), "gateway:")) return std::string(trim(*rest));
  }
  return std::nullopt;
}

Secret hex64() {
  // Two hex digits for each byte: 32 random bytes give 64 characters.
  return Secret(random_hex(32));
}

Secret new_fdb_secret() {
  return Secret(random_hex(16));
}

std::string new_root_access_key_id() {
  // The prefix and 16 upper-case hex digits make an id of 20 characters.
  return "AKIA" + ascii_upper(random_hex(8));
}

}  // namespace corveladm::setup
