// The founder FoundationDB zone gets its database exactly once. The zone writes
// /data/fdb-genesis.pending on its first boot when its metadata authorizes a genesis; once the
// database exists, setup turns the authorization off, stamps the data format into /data/version
// and clears the marker, in that order, so that a crash anywhere leaves a state the next run
// recognises and no state in which a second database could be created over the first.
#pragma once

#include <string>
#include <string_view>

#include "corvel-base/uuid.hpp"
#include "corvel-channel/types.hpp"
#include "corveladm/setup/host.hpp"
#include "host-resources/resources/zone.hpp"

namespace corvel::quarn {
class ZoneHost;
}

namespace corveladm::setup {

/// The data format of a database made at genesis.
inline constexpr std::string_view FDB_GENESIS_DATA_FORMAT = "730";
inline constexpr std::string_view FDB_GENESIS_MARKER = "/data/fdb-genesis.pending";
inline constexpr std::string_view FDB_DATA_VERSION = "/data/version";

/// Stamps the zone below `zonepath` (its dataset, "/zones/UUID"), reaching its files through no
/// link, then removes the marker. Refuses unless the marker authorizes this data format.
Result<> stamp_fdb_data_version(const Path& zonepath, const Uuid& zone);
Result<> stamp_fdb_data_version(const Uuid& zone);

/// Sets the zone's `corvel:fdb_genesis` to "false", so that it never authorizes a second genesis.
Result<> consume_fdb_genesis_authorization(corvel::quarn::ZoneHost& host, const Uuid& zone);

/// What the zone's service, process, logs and recovery trace say, for a timeout's message.
/// Never fails: a probe that cannot run says so in its own section.
std::string fdb_genesis_diagnostics(const SetupHost& host, const Uuid& zone);

/// Refuses to reprovision the founder onto an image that cannot read its data.
host_resources::resources::zone::DataFormatGate fdb_data_format_gate(
    const corvel::channel::ImageEntry& image);

}  // namespace corveladm::setup
