/*
 * Turns machine facts into estimate texts, a list of MACs and one-line descriptions. Most
 * descriptions collect the parts that are known and join them, so an absent fact leaves no empty
 * separator behind. A binding label looks up the NIC that carries the MAC and describes it as an
 * option line; without a MAC it falls back to the short form.
 */
#include "corvel-config-tui/model/machine.hpp"

#include <algorithm>
#include <set>

#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-config-core/resolve/disks.hpp"

namespace corvel::config::tui {
namespace {

std::string aggregate_label(const AggregateSpec& aggregate) {
  if (!aggregate.members.empty()) {
    return fmt::format("aggregate ({} members)", aggregate.members.size());
  }
  return aggregate.select ? "aggregate matching NICs" : "aggregate";
}

/// An aggregate shares its MAC with a member; the link that can be bound is the one meant.
const NicFact* nic_with_mac(const Facts& facts, const std::string& mac) {
  // The first enslaved match is only remembered, since a free NIC with the same MAC may come later
  // in the list. The result points into `facts` and must not outlive it.
  const NicFact* enslaved = nullptr;
  for (const auto& nic : facts.nics) {
    if (nic.mac != mac) continue;
    if (!nic.aggregated_into) return &nic;
    if (!enslaved) enslaved = &nic;
  }
  return enslaved;
}

}  // namespace

FillEstimates FillEstimates::from_facts(const Facts& facts) {
  // Distinct speeds, fastest first: NICs of 2500, 10000 and 10000 Mb/s give "10, 2.5".
  std::set<uint64_t, std::greater<>> speeds;
  for (const auto& nic : facts.nics) {
    // An unset speed compares as not greater than zero, so the dereference is reached only when
    // there is a value.
    if (nic.speed_mbps > 0u) speeds.insert(*nic.speed_mbps);
  }

  size_t fixed_disks = 0;
  std::set<uint64_t> sizes_gb;
  for (const auto& disk : facts.disks) {
    // A disk that does not say whether it is removable counts as fixed.
    if (disk.removable == true) continue;
    ++fixed_disks;
    if (disk.size_bytes) sizes_gb.insert(*disk.size_bytes / BYTES_PER_GB);
  }

  // The set is in ascending order, so the estimate is the smallest known size: 8000 and 4000 give
  // "4000". Disks of unknown size are still in the count.
  return {.nic_speeds = join(speeds, ", ", gbe_estimate),
          .disk_count = std::to_string(fixed_disks),
          .disk_size_gb = sizes_gb.empty() ? "" : std::to_string(*sizes_gb.begin())};
}

std::vector<std::string> bindable_macs(const Facts& facts) {
  std::vector<std::string> macs;
  for (const auto& nic : facts.nics) {
    if (!nic.mac || nic.aggregated_into) continue;
    // The search through the list drops repeats and still keeps the order of the facts, which a
    // set would lose.
    if (std::ranges::count(macs, *nic.mac) == 0) macs.push_back(*nic.mac);
  }
  return macs;
}

std::string gbe_estimate(uint64_t mbps) {
  return mbps % 1000 == 0 ? std::to_string(mbps / 1000) : plain_decimal(mbps / 1000.0);
}

std::string speed_display(uint64_t mbps) {
  return mbps < 1000 ? fmt::format("{} Mb/s", mbps) : fmt::format("{} Gb/s", gbe_estimate(mbps));
}

std::string machine_line(const Facts& facts) {
  std::vector<std::string> parts;
  auto identity = facts.identity.value_or(Identity{});
  if (identity.product) parts.push_back(*identity.product);
  if (identity.serial) parts.push_back(*identity.serial);
  // The division rounds down: 65000 MiB reads as 63 GiB.
  if (facts.memory_mib) parts.push_back(fmt::format("{} GiB", *facts.memory_mib / 1024));
  return join(parts, " · ");
}

std::optional<std::string> storage_line(const std::optional<StoragePlan>& storage) {
  if (!storage || !storage->action) return std::nullopt;

  auto line = fmt::format("{} pool", *storage->action);
  if (storage->pool) line += fmt::format(" '{}'", *storage->pool);
  if (storage->usable_bytes) line += fmt::format(" · {:.1f} TB", *storage->usable_bytes / 1e12);
  return line;
}

std::string nic_option_line(const NicFact& nic) {
  std::vector<std::string> parts = {nic.name};
  if (nic.mac) parts.push_back(*nic.mac);
  if (nic.speed_mbps > 0u) parts.push_back(speed_display(*nic.speed_mbps));
  // Only a link known to be down is marked; an unknown state adds nothing.
  if (nic.link_up == false) parts.push_back("down");
  if (nic.aggregated_into) parts.push_back(fmt::format("enslaved to {}", *nic.aggregated_into));
  return join(parts, " · ");
}

std::string binding_short(const NicBinding& binding) {
  if (binding.mac) return fmt::format("{}…", first_chars(*binding.mac, 8));
  return binding.aggregate ? aggregate_label(*binding.aggregate) : "selector";
}

std::string binding_label(const NicBinding& binding, const Facts& facts) {
  if (!binding.mac) return binding_short(binding);

  const NicFact* nic = nic_with_mac(facts, *binding.mac);
  // A MAC that no NIC here has, such as one of another machine, is shown bare.
  return nic ? nic_option_line(*nic) : *binding.mac;
}

}  // namespace corvel::config::tui
