/*
 * Collects a machine's facts by running its tools through a Runner and merging what they print.
 * The system information comes first, because it names the system pool and decides whether zones
 * are looked up. merge builds the snapshot from parsed input alone; gather then adds what needs
 * further commands: whether the pool boots, disks held by other pools, serial numbers and boot
 * media. A failure passed through TRY ends the gathering, while a result tested with a plain
 * condition may fail and leaves its facts at their defaults.
 */
#include "corvel-facts/gather.hpp"

#include <algorithm>
#include <map>

#include "corvel-base/host_gate.hpp"
#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-config-core/answers/values.hpp"
#include "corvel-facts/error.hpp"
#include "corvel-record/json.hpp"

namespace corvel_facts {
namespace {

using corvel::config::Cpu;
using corvel::config::Identity;
using corvel::config::Incumbent;
using corvel::config::NicFact;
using corvel::config::Platform;
using corvel::config::PoolFact;

constexpr std::string_view SYSINFO = "/usr/bin/sysinfo";
constexpr std::string_view DLADM = "/usr/sbin/dladm";
constexpr std::string_view DISKINFO = "/usr/bin/diskinfo";
constexpr std::string_view ZPOOL = "/usr/sbin/zpool";
constexpr std::string_view QUARN = "/usr/sbin/quarn";
constexpr std::string_view SVCS = "/usr/bin/svcs";
constexpr std::string_view FSTYP = "/usr/sbin/fstyp";
// Spells out the command that imported_pools runs, for its error texts. Change it together with
// the arguments there.
constexpr std::string_view POOL_LISTING = "/usr/sbin/zpool list -H -o name";

std::string command_text(std::string_view program, const std::vector<std::string>& args) {
  return fmt::format("{} {}", program, corvel::join(args, " "));
}

/// The operating system's error beneath the runner's own context.
corvel::Error start_error(const corvel::Error& error) {
  // An error with nothing beneath it is used itself.
  return error.source().value_or(error);
}

std::optional<std::string> text_member(const Value& info, std::string_view key) {
  // A value that is not a string leaves the fact unset and does not fail the gathering.
  if (auto text = info[key].as_string()) return std::string(*text);
  return std::nullopt;
}

/// A non-negative whole JSON number, or a string of decimal digits, within 64 bits.
std::optional<uint64_t> count_member(const Value& info, std::string_view key) {
  const Value& value = info[key];
  if (value.is_integer()) return value.as_u64();
  // Text that does not parse as a number becomes an absent count.
  if (auto text = value.as_string()) return corvel::parse_int<uint64_t>(*text).ok();
  return std::nullopt;
}

std::optional<uint32_t> low_32_bits(std::optional<uint64_t> count) {
  // The cast keeps the count modulo 2^32, so 4294967298 becomes 2. An absent count stays absent.
  return count.transform([](uint64_t n) { return static_cast<uint32_t>(n); });
}

// Joins three sources on the interface name: the system information decides which interfaces
// exist, the link rows give state and speed, and the aggregations tell which one a port belongs
// to. A link that the system information does not list is left out.
std::vector<NicFact> nics_of(const Value& info, const std::vector<DladmLink>& links,
                             const std::vector<DladmAggr>& aggrs) {
  // Keys and values are views into aggrs, which has to outlive this map. A port listed under two
  // aggregations ends up with the later one.
  std::map<std::string_view, std::string_view> aggregate_of;
  for (const auto& aggr : aggrs) {
    for (const auto& port : aggr.ports) aggregate_of.insert_or_assign(port, aggr.name);
  }

  std::vector<NicFact> nics;
  const Value& interfaces = info["Network Interfaces"];
  for (const auto& [name, entry] : interfaces.members()) {
    NicFact nic{.name = name};
    if (auto address = entry["ip4addr"].as_string(); address && !address->empty()) {
      nic.ip4addrs.emplace_back(*address);
    }
    if (auto mac = entry["MAC Address"].as_string()) nic.mac = corvel::config::normalize_mac(*mac);

    auto link = std::ranges::find(links, name, &DladmLink::link);
    // A link row takes precedence over the "Link Status" member, which is read only where no row
    // has this name. The speed comes from the link row alone.
    if (link != links.end()) {
      nic.link_up = link->state == "up";
      nic.speed_mbps = link->speed_mbps;
    } else if (auto status = entry["Link Status"].as_string()) {
      nic.link_up = *status == "up";
    }

    for (const auto& tag : entry["NIC Names"].elements()) {
      if (auto text = tag.as_string()) nic.tags.emplace_back(*text);
    }
    if (auto found = aggregate_of.find(name); found != aggregate_of.end()) {
      nic.aggregated_into = std::string(found->second);
    }
    nics.push_back(std::move(nic));
  }
  // Sorting by name keeps the snapshot's order independent of the order of the input.
  std::ranges::stable_sort(nics, {}, &NicFact::name);
  return nics;
}

// pool_member covers only the system pool here. mark_other_pools adds the disks of other pools
// afterwards.
std::vector<DiskFact> disks_of(const std::vector<DiskRow>& rows,
                               const std::vector<Vdev>& system_vdevs) {
  const auto in_system_pool = [&](std::string_view device) {
    return std::ranges::any_of(system_vdevs, [&](const Vdev& vdev) {
      return std::ranges::find(vdev.devices, device) != vdev.devices.end();
    });
  };

  std::vector<DiskFact> disks;
  for (const auto& row : rows) {
    disks.push_back({
        .device = row.device,
        .size_bytes = row.size_bytes,
        .ssd = row.ssd,
        .removable = row.removable,
        .bus = row.bus,
        .vendor = row.vendor,
        .product = row.product,
        .pool_member = in_system_pool(row.device),
        .wwn = wwn_from_device(row.device),
    });
  }
  return disks;
}

Result<Value> read_sysinfo(std::string_view output) {
  auto info = corvel::record::from_json(output);
  if (!info) return parse_error("sysinfo", info.error().joined());
  return std::move(*info);
}

/// Whether either slice that the installer labels shows its boot label.
bool shows_boot_label(const Runner& runner, std::string_view device) {
  for (std::string_view part : {"s2", "p1"}) {
    // For c0t0d0 this reads /dev/dsk/c0t0d0s2 and then /dev/dsk/c0t0d0p1. A slice that fstyp
    // cannot read counts as unlabelled, and the first match ends the search.
    auto label = run(runner, FSTYP, {"-v", fmt::format("/dev/dsk/{}{}", device, part)});
    if (label && is_boot_media_label(*label)) return true;
  }
  return false;
}

Result<std::vector<std::string>> imported_pools(const Runner& runner) {
  // Uses exec and not run, because a non-zero exit is not yet a failure here:
  // pools_from_zpool_list takes one with no output at all to mean that there are no pools.
  auto listing = runner.exec(ZPOOL, {"list", "-H", "-o", "name"});
  if (!listing) return command_error(std::string(POOL_LISTING), start_error(listing.error()));

  auto pools =
      pools_from_zpool_list(listing->status.success(), corvel::from_utf8_lossy(listing->out),
                            corvel::from_utf8_lossy(listing->err));
  if (!pools) {
    return command_failed(std::string(POOL_LISTING), listing->status.to_string(), pools.error());
  }
  return std::move(*pools);
}

}  // namespace

// A program that did not start gives a Command error, and a non-zero exit gives CommandFailed with
// the error stream. What a failed program wrote to its standard output is dropped.
Result<std::string> run(const Runner& runner, std::string_view program,
                        const std::vector<std::string>& args) {
  auto output = runner.exec(program, args);
  if (!output) return command_error(command_text(program, args), start_error(output.error()));
  if (!output->status.success()) {
    return command_failed(command_text(program, args), output->status.to_string(),
                          corvel::from_utf8_lossy(output->err));
  }
  return corvel::from_utf8_lossy(output->out);
}

// Runs no commands, so the facts that need one, such as disk serials and boot media, are not set
// here. Members missing from the system information leave their facts unset.
Facts merge(const Value& info, const std::vector<DladmLink>& links,
            const std::vector<DladmAggr>& aggrs, const std::vector<DiskRow>& disks,
            const std::vector<Vdev>& system_vdevs, const std::vector<ZoneFact>& zones) {
  Facts facts{
      .facts_version = "0.1",
      .identity = Identity{.server_uuid = text_member(info, "UUID"),
                           .manufacturer = text_member(info, "Manufacturer"),
                           .product = text_member(info, "Product"),
                           .serial = text_member(info, "Serial Number")},
      .platform = Platform{.live_image = text_member(info, "Live Image"),
                           .kvq_version = text_member(info, "KVQ Version")},
      .cpu = Cpu{.model = text_member(info, "CPU Type"),
                 .sockets = low_32_bits(count_member(info, "CPU Socket Count")),
                 .cores_per_socket = low_32_bits(count_member(info, "CPU Core Count")),
                 .online = low_32_bits(count_member(info, "CPU Online Count"))},
      .memory_mib = count_member(info, "MiB of Memory"),
      .nics = nics_of(info, links, aggrs),
      .disks = disks_of(disks, system_vdevs),
  };

  // Without a pool name there is no pool fact, even if vdevs were passed in.
  if (auto name = text_member(info, "Zpool")) {
    // Saturates: a wrapped product would report a small pool.
    const auto size = count_member(info, "Zpool Size in GiB").transform([](uint64_t gib) {
      // 10 GiB gives 10737418240 bytes. From 2^34 GiB on the product would reach 2^64, and it
      // stays at 2^64 - 1.
      return corvel::saturating_mul<uint64_t>(gib, uint64_t{1} << 30);
    });
    facts.pool = PoolFact{.name = std::move(name),
                          .encrypted = info["Zpool Encrypted"].as_bool(),
                          .size_bytes = size,
                          .created = count_member(info, "Zpool Creation"),
                          .vdevs = system_vdevs};
  }

  // No zones means no incumbent at all, which readers can tell apart from an incumbent whose zones
  // could not be observed.
  if (!zones.empty()) {
    const bool control_plane = std::ranges::any_of(zones, [](const ZoneFact& zone) {
      // A zone without an alias never counts as control plane.
      return zone.alias && zone.alias->starts_with("corvel-");
    });
    facts.incumbent = Incumbent{.zones = zones, .has_control_plane = control_plane};
  }
  return facts;
}

Facts merge_observed(const Value& info, const std::vector<DladmLink>& links,
                     const std::vector<DladmAggr>& aggrs, const std::vector<DiskRow>& disks,
                     const std::vector<Vdev>& system_vdevs, const ObservedZones& zones) {
  if (const auto* listed = std::get_if<ObservedZones::Listed>(&zones.state)) {
    return merge(info, links, aggrs, disks, system_vdevs, listed->zones);
  }
  // Merging with an empty list leaves the incumbent unset. It is then filled with the reason
  // alone, so that the snapshot does not pass for one of a machine without zones.
  Facts facts = merge(info, links, aggrs, disks, system_vdevs, {});
  facts.incumbent =
      Incumbent{.zones_unobservable = std::get<ObservedZones::Unobservable>(zones.state).reason};
  return facts;
}

// A listing that ran but is not a JSON array is a parse error and is never excused as
// unobservable. The services are asked only after the listing itself has failed.
Result<ObservedZones> observe_zones(const Runner& runner, const Result<std::string>& listing,
                                    const Value& info) {
  if (listing) {
    auto elements = corvel::record::from_json<std::vector<Value>>(*listing);
    if (!elements) return parse_error("quarn", elements.error().joined());
    return ObservedZones{ObservedZones::Listed{zones_from_values(*elements)}};
  }

  auto states = run(runner, SVCS,
                    {"-H", "-o", "state,fmri", "svc:/system/jarnvik/config:default",
                     "svc:/system/jarnvik/ostrik:default"});
  // If the services cannot be read either, the caller gets the listing's error, as that is the
  // failure to explain.
  if (!states) return listing.error();
  if (auto reason = installer_media_boot(info, parse_svcs_states(*states))) {
    return ObservedZones{ObservedZones::Unobservable{std::move(*reason)}};
  }
  return listing.error();
}

Result<Facts> gather() {
  return gather(Runner(TRY(corvel::open_host())));
}

Result<Facts> gather(const Runner& runner) {
  const Value info = TRY(read_sysinfo(TRY(run(runner, SYSINFO, {}))));
  const auto links = parse_dladm_phys(TRY(run(runner, DLADM, {"show-phys"})));
  // Without this listing the links are still reported, only with no aggregation.
  auto aggr_listing = run(runner, DLADM, {"show-aggr", "-x"});
  const auto aggrs = aggr_listing ? parse_dladm_aggr(*aggr_listing) : std::vector<DladmAggr>{};
  const auto disks = TRY(parse_diskinfo(TRY(run(runner, DISKINFO, {}))));

  // The fallback name is used for the pool commands below and for the skip in the loop over
  // imported pools. It does not create a pool fact, which still depends on the "Zpool" member.
  const std::string pool_name = text_member(info, "Zpool").value_or("zones");
  auto layout = run(runner, ZPOOL, {"status", pool_name});
  const auto system_vdevs = layout ? parse_zpool_status(*layout) : std::vector<Vdev>{};

  // Starts as Listed with no zones, the variant's first alternative. A machine without a system
  // pool keeps that value, and quarn is not run.
  ObservedZones zones;
  if (has_system_pool(info)) {
    zones = TRY(observe_zones(runner, run(runner, QUARN, {"lookup", "-j"}), info));
  }
  Facts facts = merge_observed(info, links, aggrs, disks, system_vdevs, zones);

  // If the property cannot be read, bootable is left as it was.
  if (facts.pool) {
    if (auto bootfs = run(runner, ZPOOL, {"get", "-H", "-o", "value", "bootfs", pool_name})) {
      facts.pool->bootable = is_bootable(*bootfs);
    }
  }

  std::vector<OtherPool> others;
  // Failures in this loop end the gathering, unlike those for the system pool above: a pool that
  // was passed over would leave its disks looking unused.
  for (const auto& name : TRY(imported_pools(runner))) {
    // The system pool's disks were already marked during the merge.
    if (name == pool_name) continue;
    auto vdevs = parse_zpool_status(TRY(run(runner, ZPOOL, {"status", name})));
    auto bootfs = TRY(run(runner, ZPOOL, {"get", "-H", "-o", "value", "bootfs", name}));
    others.push_back({.vdevs = std::move(vdevs), .bootable = is_bootable(bootfs)});
  }
  // Needs facts.disks, so it has to follow the merge.
  mark_other_pools(facts, others);

  // Serial numbers are an extra: without this listing, or without a row or serial for a disk, its
  // serial is not touched.
  if (auto physical = run(runner, DISKINFO, {"-HpP"})) {
    const auto rows = parse_diskinfo_physical(*physical);
    for (auto& disk : facts.disks) {
      auto row = std::ranges::find(rows, disk.device, &DiskSerialRow::device);
      if (row != rows.end() && row->serial) disk.serial = row->serial;
    }
  }

  for (auto& disk : facts.disks) {
    // Only sets the flag, so a disk already marked through a bootable pool keeps its mark without
    // a label. This starts up to two fstyp processes for each disk.
    if (shows_boot_label(runner, disk.device)) disk.boot_media = true;
  }
  return facts;
}

Value snapshot_document(const Facts& facts) {
  return Value(facts);
}

}  // namespace corvel_facts
