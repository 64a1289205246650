// What an earlier setup run left on this headnode, read back so that a re-run adopts it: the
// FoundationDB cluster secret and peers, the object store's credentials, the identity service's
// admin client secret. Where adoption is impossible and minting would break stored data, the run
// stops and says why. Also the host's own figures for defaults, and the generators of what a
// first run mints. Nothing here changes the host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "corvel-base/process.hpp"
#include "corvel-base/secret.hpp"
#include "corveladm/setup/host.hpp"

namespace corveladm::setup {

/// The object store's live credentials, kept inside its first zone. Never printed.
struct DorvadSecrets {
  /// The capability-token signing key, as lower-case hexadecimal of the key file's bytes.
  Secret cap_key_hex;
  Secret admin_token;
  std::string root_access_key_id;
  Secret root_secret_access_key;
};

// FoundationDB from the global zone, through fdbcli in its zone.

enum class IdentityKeyspace { Empty, Present };

/// `zlogin ZONE /opt/fdb/bin/fdbcli -C /etc/fdb/fdb.cluster --timeout T --exec COMMAND`. Only a
/// failure to start is an error; a non-zero exit is in the output, for the caller to judge.
Result<ProcessOutput> run_zone_fdbcli(const SetupHost& host, const Uuid& zone,
                                      std::string_view timeout, std::string_view command);

/// Standard output and standard error, each read as UTF-8, joined by a blank and trimmed.
std::string fdb_output(const ProcessOutput& output);

/// Nothing when fdbcli did not answer the range read at all.
std::optional<IdentityKeyspace> classify_identity_keyspace(std::string_view text);

/// "getrangekeys identity/ identity0 1": at most one key under "identity/".
std::string identity_keyspace_probe_exec();

/// Whether the database in that zone holds any key of the identity store.
Result<IdentityKeyspace> identity_keyspace(const SetupHost& host, const Uuid& zone);

// What an earlier run left.

struct DiscoveredFdb {
  std::optional<Secret> secret;
  /// Comma-separated peer entries.
  std::optional<std::string> peers;
};

/// From the cluster file of `corvel-fdb0`, else its metadata; nothing without the zone.
Result<DiscoveredFdb> discover_fdb_cluster(const SetupHost& host);

/// "corvel:ID@PEER,PEER": the ID and the peers, each peer that reads as an FDB address in its
/// peer-entry form.
std::optional<std::pair<std::string, std::string>> parse_fdb_cluster_line(std::string_view text);

/// The pinned secret unless it is empty or "generate", else the discovered one, else a new one.
Secret choose_fdb_secret(const std::optional<std::string>& pinned,
                         std::optional<Secret> discovered);

/// The secrets of an existing `corvel-dorvad0`; nothing without the zone.
Result<std::optional<DorvadSecrets>> discover_dorvad_secrets(const SetupHost& host);

/// Adopted from `corvel-dorvad0`, else freshly generated.
Result<DorvadSecrets> dorvad_credentials(const SetupHost& host);

/// Adopted from a corveld zone; minted only when no identity store can exist that holds the hash
/// of an earlier one.
Result<Secret> identity_admin_client_secret(const SetupHost& host);

// The host's own figures.

/// GiB of FoundationDB memory: one per 8 GiB of the host's, 2 to 8; 2 when it cannot be told.
uint64_t host_memory_default(const SetupHost& host);
uint64_t fdb_memory_for(std::string_view prtconf_output);

/// The first `nameserver` of /etc/resolv.conf.
std::optional<std::string> detect_resolver(const SetupHost& host);
std::optional<std::string> resolver_in(std::string_view resolv_conf);

/// The gateway of `route -n get default`.
std::optional<std::string> detect_gateway(const SetupHost& host);

// What a first run mints.

/// 32 random bytes as 64 lower-case hexadecimal digits.
Secret hex64();
/// 16 random bytes as 32 lower-case hexadecimal digits.
Secret new_fdb_secret();
/// "AKIA" and 8 random bytes as 16 upper-case hexadecimal digits.
std::string new_root_access_key_id();

}  // namespace corveladm::setup
