// The section about this machine.

#include <algorithm>
#include <array>

#include "corvel-base/text.hpp"
#include "corvel-config-core/preview/page.hpp"

namespace corvel::config::preview {
namespace {

// Uses GiB only when nothing is lost: 65536 gives "64 GiB memory", while 1536 stays "1536 MiB
// memory". Zero also stays in MiB.
std::string memory_text(uint64_t mib) {
  if (mib > 0 && mib % 1024 == 0) return fmt::format("{} GiB memory", mib / 1024);
  return fmt::format("{} MiB memory", mib);
}

// Steps by 1000, not 1024 as for memory: 25000 gives "25 Gb/s", while 2500 stays "2500 Mb/s".
std::string speed_text(std::optional<uint64_t> mbps) {
  if (!mbps) return "?";
  if (*mbps > 0 && *mbps % 1000 == 0) return fmt::format("{} Gb/s", *mbps / 1000);
  return fmt::format("{} Mb/s", *mbps);
}

std::string size_text(uint64_t bytes) {
  if (bytes < 1024) return fmt::format("{} B", bytes);

  constexpr std::array UNITS{"KiB", "MiB", "GiB", "TiB", "PiB"};
  double size = bytes / 1024.0;
  size_t unit = 0;
  // Stops at the last unit, so a larger size stays in PiB instead of reading past the array. For
  // 1572864 bytes the loop starts at 1536 KiB, divides once and gives "1.5 MiB".
  for (; size >= 1024 && unit + 1 < UNITS.size(); ++unit) size /= 1024;
  return fmt::format("{:.1f} {}", size, UNITS[unit]);
}

void show_machine(Page& page, const MachineSummary& machine) {
  // The known parts are collected before joining, so an absent one leaves no gap and a machine
  // with none gets no line.
  std::vector<std::string> parts;
  if (machine.product) parts.push_back(*machine.product);
  if (machine.serial) parts.push_back(fmt::format("serial {}", *machine.serial));
  if (machine.memory_mib) parts.push_back(memory_text(*machine.memory_mib));
  if (!parts.empty()) page.line("   machine      {}", join(parts, "  "));
}

void show_nics(Page& page, const std::map<std::string, ResolvedNic>& nics) {
  if (nics.empty()) return;

  // A first pass finds the widest name and link. These are byte counts while padded counts
  // characters, so non-ASCII text can widen a column but the rows stay aligned.
  size_t name_width = 0;
  size_t link_width = 0;
  for (const auto& [name, nic] : nics) {
    name_width = std::max(name_width, name.size());
    link_width = std::max(link_width, nic.link.size());
  }

  page.line("   nics");
  for (const auto& [name, nic] : nics) {
    page.line("     {}  {}  {}  {:>8}  [{}]", padded(name, name_width),
              padded(nic.link, link_width), nic.mac.value_or("?"), speed_text(nic.speed_mbps),
              text_or(nic.provenance, ""));
    if (nic.members.empty()) continue;
    // The two empty cells push the bond's members under the address column of the row above.
    page.line("     {}  {}  {}", padded("", name_width), padded("", link_width), bond_text(nic));
  }
}

void show_devices(Page& page, std::string_view kind, const std::vector<std::string>& devices) {
  page.line("     {:<8} {}", kind, join(devices, " "));
}

void show_capacity(Page& page, const StoragePlan& storage) {
  std::vector<std::string> parts;
  if (storage.usable_bytes)
    parts.push_back(fmt::format("{} usable", size_text(*storage.usable_bytes)));
  if (auto failures = storage.tolerates_disk_failures) {
    parts.push_back(fmt::format("tolerates {}", counted(*failures, "disk failure")));
  }
  if (!parts.empty()) page.line("     capacity {}", join(parts, "  --  "));
}

void show_storage(Page& page, const StoragePlan& storage) {
  std::string pool = text_or(storage.pool, ZONES_POOL);
  // An unset action must be tested first. It does not compare equal to Adopt, so it would
  // otherwise reach the last branch and be shown as a pool to create.
  if (!storage.action) {
    page.line("   storage      unresolved (see findings)");
  } else if (storage.action == StorageAction::Adopt) {
    page.line("   storage      adopt incumbent pool \"{}\" as-is", pool);
  } else {
    page.line("   storage      create pool \"{}\"", pool);
    for (const auto& vdev : storage.vdevs) show_devices(page, vdev.kind, vdev.devices);
    if (!storage.spares.empty()) show_devices(page, "spares", storage.spares);
    show_capacity(page, storage);
  }

  // Both checks are independent of the action above and of each other: the first reuses the pool
  // already named, the second adds a separate pool with its own devices.
  if (storage.bootable) page.line("   boot         make pool \"{}\" bootable", pool);
  if (storage.boot) {
    page.line("   boot         create pool \"{}\"", storage.boot->pool);
    for (const auto& vdev : storage.boot->vdevs) show_devices(page, vdev.kind, vdev.devices);
  }
}

}  // namespace

void show_node(Page& page, const Plan& plan) {
  page.section("NODE");
  // The heading is already written here, so an unmatched machine still gets a section that says
  // so.
  if (!plan.node) return page.line("   no declaration matched this machine (see findings)");
  const NodePlan& node = *plan.node;

  if (node.declaration_id) {
    // How the node was matched is a suffix of this line, so it is shown only together with a
    // declaration id.
    page.line("   declaration  {}{}", *node.declaration_id,
              text_if(node.matched_by.transform(label_of), "  (matched by {})"));
  }
  page.line_if(node.server_uuid, "   server uuid  {}");
  if (node.machine) show_machine(page, *node.machine);
  page.line_if(node.hostname, "   hostname     {}");

  for (const auto& [network, address] : node.addresses) {
    page.line("   address      {} {}/{}{}", network, address.ip, address.prefix_len,
              text_if(address.gateway, " via {}"));
  }
  show_nics(page, node.nics);
  if (node.storage) show_storage(page, *node.storage);
}

}  // namespace corvel::config::preview
