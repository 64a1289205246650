/*
 * Turns disk specifications into ZFS property lists, turns a described NIC back into a NIC
 * specification, and recognizes a tool failure caused by a busy mount. Both property lists share
 * one helper and differ in whether they carry a size and a default reservation.
 */
#include "corveld-quarn/volumes.hpp"

#include "corveld-quarn/error.hpp"

namespace corvel::quarn {
namespace {

PropertyList common_props(const DiskSpec& disk, bool with_size) {
  PropertyList props;
  if (disk.compression) props.emplace_back("compression", *disk.compression);
  if (disk.block_size) props.emplace_back("volblocksize", std::to_string(*disk.block_size));
  // The size counts MiB, so 10240 becomes "10240M".
  if (with_size && disk.size) props.emplace_back("volsize", fmt::format("{}M", *disk.size));
  // Only an explicit byte count is written here; the other kinds are left to the caller, because a
  // clone and an empty volume treat a missing reservation differently.
  if (disk.refreservation.kind == Refreservation::Kind::Bytes) {
    props.emplace_back("refreservation", std::to_string(disk.refreservation.bytes));
  }
  return props;
}

/// An address as written, without a prefix a single host.
std::optional<Cidr> network_of(std::string_view text) {
  if (auto net = Cidr::parse(text)) return *net;
  auto address = IpAddr::parse(text);
  if (!address) return std::nullopt;
  return Cidr{*address, static_cast<uint8_t>(address->width())};
}

}  // namespace

PropertyList clone_props(const DiskSpec& disk) {
  PropertyList props = common_props(disk, true);
  if (disk.refreservation.kind == Refreservation::Kind::NotGiven) {
    props.emplace_back("refreservation", "auto");
  }
  return props;
}

PropertyList blank_volume_props(const DiskSpec& disk) {
  return common_props(disk, false);
}

NicSpec netfile_nic(const NicJson& nic) {
  NicSpec spec{.mac = nic.mac,
               .interface = nic.interface,
               .nic_tag = nic.nic_tag,
               .model = nic.model,
               .mtu = nic.mtu,
               .vlan_id = nic.vlan_id,
               .primary = nic.primary};
  // The two keywords are tested before parsing, since neither is an address and both would
  // otherwise be dropped.
  for (const std::string& entry : nic.ips) {
    if (entry == "dhcp") {
      spec.addrs.push_back(NicAddr::dhcp());
    } else if (entry == "addrconf") {
      spec.addrs.push_back(NicAddr::addrconf());
    } else if (auto net = network_of(entry)) {
      spec.addrs.push_back(NicAddr::of(*net));
    }
  }
  for (const std::string& entry : nic.gateways) {
    if (auto gateway = IpAddr::parse(entry)) spec.gateways.push_back(*gateway);
  }
  return spec;
}

bool is_mount_busy(const Error& error) {
  const QuarnError* cause = quarn_error_in(error);
  // Each step may find nothing, so an error of another kind ends as false.
  const auto* exited = cause ? cause->get_if<QuarnError::ToolExited>() : nullptr;
  return exited && exited->stderr_text.contains("mountpoint or dataset is busy");
}

}  // namespace corvel::quarn
