// What the host's tools print, read into rows. Nothing here runs a tool, so each reader can be
// tried on captured output alone.
//
// A text is cut into lines at each line feed (a carriage return before it goes too); the fields of
// a line are its runs of non-white-space characters, unless a reader says it splits at tabs. Names
// are compared byte for byte. Only `parse_diskinfo` and `pools_from_zpool_list` can fail; every
// other reader skips what it cannot read.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-config-core/facts/facts.hpp"
#include "corvel-record/value.hpp"

namespace corvel_facts {

using corvel::Result;
using corvel::config::DiskFact;
using corvel::config::Facts;
using corvel::config::Vdev;
using corvel::config::ZoneFact;

/// One physical link of `dladm show-phys`; a speed that does not read is 0.
struct DladmLink {
  std::string link;
  std::string state;
  uint64_t speed_mbps = 0;
  bool operator==(const DladmLink&) const = default;
};

/// One link aggregation of `dladm show-aggr -x`, with its ports in printed order.
struct DladmAggr {
  std::string name;
  std::vector<std::string> ports;
  bool operator==(const DladmAggr&) const = default;
};

/// One disk of the table that `diskinfo` prints.
struct DiskRow {
  std::string bus;
  std::string device;
  std::string vendor;
  std::string product;
  uint64_t size_bytes = 0;
  bool removable = false;
  bool ssd = false;
  bool operator==(const DiskRow&) const = default;
};

/// One line of `diskinfo -HpP`.
struct DiskSerialRow {
  std::string device;
  std::optional<std::string> serial;
  bool operator==(const DiskSerialRow&) const = default;
};

/// An imported pool other than the system pool. Its name is of no further use.
struct OtherPool {
  std::vector<Vdev> vdevs;
  bool bootable = false;
};

/// Service FMRI to state.
using ServiceStates = std::map<std::string, std::string, std::less<>>;

std::vector<DladmLink> parse_dladm_phys(std::string_view output);
std::vector<DladmAggr> parse_dladm_aggr(std::string_view output);

/// Fails on the first line whose size is no number or is not in GiB.
Result<std::vector<DiskRow>> parse_diskinfo(std::string_view output);
std::vector<DiskSerialRow> parse_diskinfo_physical(std::string_view output);

std::vector<std::string> parse_zpool_list(std::string_view output);

/// The pool names, or the message of a listing that failed with something to say. A failure that
/// printed nothing but white space lists no pools.
std::expected<std::vector<std::string>, std::string> pools_from_zpool_list(bool exit_success,
                                                                           std::string_view out,
                                                                           std::string_view err);

/// The top-level vdevs of one pool's `zpool status`, in printed order.
std::vector<Vdev> parse_zpool_status(std::string_view output);

ServiceStates parse_svcs_states(std::string_view output);

/// One record for each element of the zone tool's JSON array.
std::vector<ZoneFact> zones_from_values(const corvel::record::Array& elements);

/// The WWN that a device name cCtTARGETdD carries in a target of 16 or more hex digits.
std::optional<std::string> wwn_from_device(std::string_view device);

/// Whether the pool member is the disk itself, or one of its slices or partitions.
bool disk_holds(std::string_view disk, std::string_view member);

/// Whether `zpool get -H -o value bootfs` names a dataset.
bool is_bootable(std::string_view output);

bool has_system_pool(const corvel::record::Value& sysinfo);

/// Whether `fstyp -v` shows the installer's boot label.
bool is_boot_media_label(std::string_view output);

/// Why the zones cannot be listed, when the machine runs from the installer media with the setup
/// still starting.
std::optional<std::string> installer_media_boot(const corvel::record::Value& sysinfo,
                                                const ServiceStates& states);

/// Marks the disks that the other pools hold as pool members, and as boot media for a bootable
/// pool. Never clears a mark.
void mark_other_pools(Facts& facts, const std::vector<OtherPool>& pools);

}  // namespace corvel_facts
