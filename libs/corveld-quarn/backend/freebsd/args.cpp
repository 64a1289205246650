/*
 * Turns a zone record and the host's part into the word list for bhyve in one pass. The required
 * uuid and ram are read first, then the fixed options are laid down, then one "-s" pair for each
 * disk and NIC in record order, and the VM name last. A missing value or a full PCI slot ends the
 * call with an error, so a caller never gets a partial list. The slot counters live for one call.
 */
#include "corveld-quarn/backend/freebsd/args.hpp"

#include "corvel-base/text.hpp"
#include "corveld-quarn/backend/freebsd/vmd.hpp"
#include "corveld-quarn/error.hpp"
#include "corveld-quarn/spec.hpp"

namespace corvel::quarn::freebsd {
namespace {

using zonecfg::ResourceView;

constexpr std::string_view FIRMWARE = "/usr/local/share/uefi-firmware/BHYVE_UEFI.fd";
constexpr unsigned FUNCTIONS = 8;  // per PCI slot
constexpr std::string_view FULL_SLOT = "more devices than functions in a PCI slot";

/// The next function of a counted slot.
Result<unsigned> take(unsigned& counter) {
  // Functions run from 0 to 7, so the ninth call on one counter fails and leaves it at 8.
  if (counter >= FUNCTIONS) return invalid(FULL_SLOT);
  return counter++;
}

// Places disks in the order they are asked for, so the record's order decides the guest's PCI
// addresses. A CD-ROM, a boot disk and two more disks get 0:3:0, 0:4:0, 0:5:0 and 0:5:1. The media
// test comes before the boot test, so a bootable CD-ROM stays in slot 3.
struct DiskSlots {
  unsigned cdrom = 0;
  unsigned disk = 0;

  Result<std::string> for_device(const ResourceView& device) {
    if (const auto slot = device.property("pci-slot")) return std::string(*slot);
    if (device.property("media") == "cdrom") return fmt::format("0:3:{}", TRY(take(cdrom)));
    if (device.property("boot") == "true") return std::string("0:4:0");
    return fmt::format("0:5:{}", TRY(take(disk)));
  }
};

std::string_view emulation(const ResourceView& device) {
  // Media wins over model, and an absent or unknown model falls through to virtio-blk.
  if (device.property("media") == "cdrom") return "ahci-cd";
  const auto model = device.property("model");
  if (model == "nvme") return "nvme";
  if (model == "ahci") return "ahci-hd";
  return "virtio-blk";
}

}  // namespace

Result<std::vector<std::string>> bhyve_args(const zonecfg::ZoneRecord& record,
                                            const BhyveHost& host) {
  const auto uuid = record.global("uuid");
  if (!uuid) return invalid("the zone has no uuid");
  const auto ram = record.attr("ram");
  if (!ram) return invalid("the zone has no ram");
  const std::string_view vcpus = record.attr("vcpus").value_or("1");
  const std::string_view bootrom = record.attr("bootrom").value_or("uefi");
  // FIRMWARE is the one boot ROM used below, so another name is refused rather than ignored.
  if (bootrom != "uefi")
    return quarn_error(QuarnError::Message{fmt::format("bootrom {}", bootrom)});

  std::vector<std::string> args = {"-H", "-U", std::string(*uuid)};
  const std::pair<std::string_view, std::string> smbios[] = {
      {"system.manufacturer", "Morlek"},
      {"system.product_name", "Jarnvik HVM"},
      {"system.version", fmt::format("7.{}", host.version_suffix)},
      {"system.serial_number", std::string(*uuid)},
      {"system.sku", "001"},
      {"system.family_name", "Virtual Machine"},
  };
  for (const auto& [key, value] : smbios) {
    args.emplace_back("-o");
    args.push_back(fmt::format("{}={}", key, value));
  }
  args.insert(args.end(), {"-s", "0,hostbridge", "-s", "31,lpc"});
  args.insert(args.end(), {"-l", fmt::format("bootrom,{}", FIRMWARE)});
  args.insert(args.end(), {"-l", fmt::format("com1,{}", host.console)});
  // The record's ram is a bare number of megabytes: "1024" becomes "1024M".
  args.insert(args.end(), {"-c", std::string(vcpus), "-m", fmt::format("{}M", *ram)});

  DiskSlots slots;
  for (const ResourceView& device : record.of_kind("device")) {
    const auto path = device.get("match");
    if (!path) return invalid("a disk has no path");
    const std::string slot = TRY(slots.for_device(device));
    args.emplace_back("-s");
    // The path loses its "rdsk" part: /dev/zvol/rdsk/zones/a becomes /dev/zvol/zones/a.
    args.push_back(fmt::format("{},{},{}", slot, emulation(device),
                               replace_all(*path, "/dev/zvol/rdsk/", "/dev/zvol/")));
  }

  unsigned nics = 0;
  for (const ResourceView& net : record.of_kind("net")) {
    const auto physical = net.get("physical");
    if (!physical) return invalid("a NIC has no name");
    const auto tap = host.taps.find(*physical);
    if (tap == host.taps.end()) return invalid(fmt::format("no tap for {}", *physical));
    const auto mac = net.get("mac-addr");
    if (!mac) return invalid(fmt::format("{} has no MAC", *physical));
    const unsigned function = TRY(take(nics));
    std::string device =
        fmt::format("6:{},virtio-net,{},mac={}", function, tap->second, canonical_mac(*mac));
    if (const auto mtu = net.property("mtu")) device += fmt::format(",mtu={}", *mtu);
    args.emplace_back("-s");
    args.push_back(std::move(device));
  }

  // bhyve takes the VM name as its last word, after the options. JailSpec opens the vmm devices by
  // the same hyphen-free name.
  args.push_back(vm_name(*uuid));
  return args;
}

std::string canonical_mac(std::string_view text) {
  return padded_mac(text, ascii_lower);
}

}  // namespace corvel::quarn::freebsd
