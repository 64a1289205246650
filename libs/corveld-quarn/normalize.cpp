#include "corveld-quarn/normalize.hpp"

#include <algorithm>
#include <bit>
#include <limits>

#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corveld-quarn/error.hpp"

namespace corvel::quarn {
namespace {

constexpr uint64_t MIB = 1024 * 1024;
constexpr uint64_t SEED_DISK_MIB = 16;

uint64_t saturating_add(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max()
                                                      : a + b;
}

uint64_t saturating_mul(uint64_t a, uint64_t b) {
  uint64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<uint64_t>::max() : product;
}

/// One octet: an optional "+", then hex digits of either case, at most ff.
std::optional<uint8_t> read_octet(std::string_view piece) {
  if (piece.starts_with('+')) piece.remove_prefix(1);
  if (piece.empty() || !all_bytes(piece, is_hex_digit)) return std::nullopt;
  unsigned value = 0;
  for (const char c : piece) {
    value = value * 16 + hex_value(c);
    if (value > 0xff) return std::nullopt;
  }
  return static_cast<uint8_t>(value);
}

Result<std::string> normalize_mac(std::string_view mac) {
  const auto pieces = split(mac, ":");
  if (pieces.size() != 6) return invalid_payload("bad MAC {}", quote(mac));
  std::string normal;
  for (const std::string_view piece : pieces) {
    const auto octet = read_octet(piece);
    if (!octet) return invalid_payload("bad MAC octet {} in {}", quote(piece), quote(mac));
    normal += fmt::format("{}{:02x}", normal.empty() ? "" : ":", *octet);
  }
  return normal;
}

/// A locally administered unicast address from the VM's UUID and the NIC's place.
std::string made_up_mac(const Uuid& vm, uint32_t position) {
  const auto mix = static_cast<uint8_t>(position % 256);
  const auto& b = vm.bytes;
  return fmt::format("02:{:02x}:{:02x}:{:02x}:{:02x}:{:02x}", b[0] ^ mix, b[5], b[10], b[14],
                     b[15] ^ mix);
}

std::optional<NicAddr> automatic_addr(std::string_view text) {
  if (text == "dhcp") return NicAddr::dhcp();
  if (text == "addrconf") return NicAddr::addrconf();
  return std::nullopt;
}

Result<std::vector<NicAddr>> legacy_addrs(const std::string& ip,
                                          const std::optional<std::string>& netmask) {
  if (auto automatic = automatic_addr(ip)) return std::vector{*automatic};
  if (!netmask) return invalid_payload("legacy NIC ip {} has no netmask", ip);

  const auto mask = Ipv4Addr::parse(*netmask);
  if (!mask) return invalid_payload("bad netmask {}: {}", *netmask, mask.error().message());
  const uint32_t bits = mask->bits;
  if ((bits | (bits - 1)) != 0xffffffffu) {
    return invalid_payload("netmask {} is not contiguous", *netmask);
  }
  const auto net = Cidr::parse(fmt::format("{}/{}", ip, std::popcount(bits)));
  if (!net) return invalid_payload("bad legacy ip {}/{}: {}", ip, *netmask, net.error().message());
  return std::vector{NicAddr::of(*net)};
}

Result<std::vector<NicAddr>> nic_addrs(const NicPayload& nic) {
  std::vector<NicAddr> addrs;
  if (nic.ips) {
    for (const std::string& entry : *nic.ips) {
      if (auto automatic = automatic_addr(entry)) {
        addrs.push_back(*automatic);
        continue;
      }
      const auto net = Cidr::parse(entry);
      if (!net) return invalid_payload("bad nic ip {}: {}", entry, net.error().message());
      addrs.push_back(NicAddr::of(*net));
    }
    return addrs;
  }
  if (nic.ip) return legacy_addrs(*nic.ip, nic.netmask);
  return addrs;
}

Result<IpAddr> gateway(const std::string& text) {
  auto address = IpAddr::parse(text);
  if (!address) return invalid_payload("bad gateway {}: {}", text, address.error().message());
  return *address;
}

Result<DiskMedia> parse_media(std::string_view text) {
  if (text == "disk") return DiskMedia::Disk;
  if (text == "cdrom") return DiskMedia::Cdrom;
  return invalid_payload("unsupported disk media {}", quote(text));
}

bool asks_for(const JsonMap& map, std::string_view key) {
  const record::Value* value = map.find(key);
  return value && value->as_string() == "nocloud";
}

bool is_ident_char(char c) {
  return is_alnum(c) || c == '-' || c == '.' || c == ':' || c == '_';
}

std::string zvol_of(std::string_view zpool, const Uuid& vm, uint32_t index) {
  return fmt::format("{}/{}/disk{}", zpool, vm.to_string(), index);
}

DiskSpec seed_disk(const VmCreateSpec& spec) {
  const auto index = static_cast<uint32_t>(spec.disks.size());
  DiskSpec disk{.uuid = Uuid::random(),
                .index = index,
                .zvol = zvol_of(spec.zpool, spec.uuid, index),
                .size = SEED_DISK_MIB,
                .block_size = 512,
                .model = DiskModel::Virtio,
                .seed = true};
  disk.path = "/dev/zvol/rdsk/" + disk.zvol;
  return disk;
}

Result<> check_zonecfg_values(const VmCreateSpec& spec) {
  TRY(reject_zonecfg_ident("zpool", spec.zpool));
  if (spec.hostname) TRY(reject_zonecfg_text("hostname", *spec.hostname));
  TRY(reject_zonecfg_text("dns_domain", spec.dns_domain));
  for (const std::string& resolver : spec.resolvers) TRY(reject_zonecfg_text("resolver", resolver));
  if (spec.bhyve_extra_opts) TRY(reject_zonecfg_text("bhyve_extra_opts", *spec.bhyve_extra_opts));
  if (spec.bootrom) TRY(reject_zonecfg_text("bootrom", *spec.bootrom));
  for (const std::string& privilege : spec.limit_priv) {
    TRY(reject_zonecfg_ident("limit_priv", privilege));
  }
  for (const NicSpec& nic : spec.nics) {
    TRY(reject_zonecfg_ident("interface", nic.interface));
    if (nic.nic_tag) TRY(reject_zonecfg_ident("nic_tag", *nic.nic_tag));
    if (nic.model) TRY(reject_zonecfg_ident("nic model", *nic.model));
  }
  for (const DiskSpec& disk : spec.disks) {
    if (disk.pci_slot) TRY(reject_zonecfg_ident("pci_slot", *disk.pci_slot));
  }
  return {};
}

}  // namespace

Result<> reject_zonecfg_text(std::string_view label, std::string_view value) {
  if (value.find_first_of("\n\r\";") == std::string_view::npos) return {};
  return invalid_payload("{} contains a character not permitted in zonecfg: {}", label,
                         quote(value));
}

Result<> reject_zonecfg_ident(std::string_view label, std::string_view value) {
  if (!value.empty() && all_bytes(value, is_ident_char)) return {};
  return invalid_payload("{} {} is not a valid identifier", label, quote(value));
}

Result<std::vector<IpAddr>> collect_gateways(const NicPayload& nic) {
  std::vector<IpAddr> gateways;
  for (const std::string& entry : nic.gateways.value_or(std::vector<std::string>{})) {
    gateways.push_back(TRY(gateway(entry)));
  }
  if (gateways.empty() && nic.gateway) gateways.push_back(TRY(gateway(*nic.gateway)));
  return gateways;
}

Result<NicSpec> normalize_nic(uint32_t position, const Uuid& vm, NicPayload nic, bool any_primary) {
  NicSpec spec;
  spec.interface = nic.interface ? std::move(*nic.interface) : fmt::format("net{}", position);
  spec.mac = nic.mac ? TRY(normalize_mac(*nic.mac)) : made_up_mac(vm, position);
  spec.addrs = TRY(nic_addrs(nic));
  spec.gateways = TRY(collect_gateways(nic));
  for (const std::string& entry : nic.allowed_ips.value_or(std::vector<std::string>{})) {
    const auto net = Cidr::parse(entry);
    if (!net) return invalid_payload("bad allowed_ip {}: {}", entry, net.error().message());
    spec.allowed_ips.push_back(*net);
  }
  spec.primary = nic.primary.value_or(false) || (!any_primary && position == 0);
  spec.nic_tag = std::move(nic.nic_tag);
  spec.model = std::move(nic.model);
  spec.mtu = nic.mtu;
  spec.vlan_id = nic.vlan_id;
  spec.allow_ip_spoofing = nic.allow_ip_spoofing;
  spec.allow_mac_spoofing = nic.allow_mac_spoofing;
  spec.allow_dhcp_spoofing = nic.allow_dhcp_spoofing;
  spec.allow_restricted_traffic = nic.allow_restricted_traffic;
  spec.allow_unfiltered_promisc = nic.allow_unfiltered_promisc;
  return spec;
}

Result<DiskSpec> normalize_disk(std::string_view zpool, const Uuid& vm, uint32_t index,
                                DiskPayload disk) {
  if (!disk.model) return quarn_error(QuarnError::DiskModelRequired{});
  DiskSpec spec{.uuid = disk.uuid.value_or(Uuid::random()),
                .index = index,
                .zvol = zvol_of(zpool, vm, index),
                .size = disk.size,
                .image_uuid = disk.image_uuid,
                .image_size = disk.image_size,
                .block_size = disk.block_size,
                .compression = std::move(disk.compression),
                .model = TRY(parse_disk_model(*disk.model)),
                .boot = disk.boot.value_or(false),
                .nocreate = disk.nocreate.value_or(false),
                .pci_slot = std::move(disk.pci_slot)};
  if (disk.media) spec.media = TRY(parse_media(*disk.media));
  spec.path = "/dev/zvol/rdsk/" + spec.zvol;
  if (disk.refreservation == 0) {
    spec.refreservation.kind = Refreservation::Kind::Zero;
  } else if (disk.refreservation) {
    spec.refreservation = {.kind = Refreservation::Kind::Bytes,
                           .bytes = saturating_mul(*disk.refreservation, MIB)};
  }
  return spec;
}

void assign_pci_slots(std::vector<DiskSpec>& disks) {
  uint32_t cdroms = 0;
  uint32_t others = 0;
  for (DiskSpec& disk : disks) {
    if (disk.pci_slot) continue;
    if (disk.boot) {
      disk.pci_slot = "0:4:0";
    } else if (disk.media == DiskMedia::Cdrom) {
      disk.pci_slot = fmt::format("0:3:{}", cdroms++);
    } else {
      disk.pci_slot = fmt::format("0:5:{}", others++);
    }
  }
}

std::vector<std::string> parse_limit_priv(const std::optional<record::Value>& value) {
  if (value && value->is_string()) {
    std::vector<std::string> privileges;
    for (const std::string_view piece : split(*value->as_string(), ",")) {
      privileges.emplace_back(trim(piece));
    }
    return privileges;
  }
  if (value && value->is_array()) {
    std::vector<std::string> privileges;
    for (const record::Value& element : value->elements()) {
      if (auto text = element.as_string()) privileges.emplace_back(*text);
    }
    return privileges;
  }
  return {"default"};
}

Result<VmCreateSpec> normalize(QuarnCreatePayload payload, Time created_at) {
  VmCreateSpec spec;
  spec.brand = TRY(parse_brand(payload.brand));
  const bool bhyve = spec.brand == Brand::Bhyve;

  spec.uuid = payload.uuid.value_or(Uuid::random());
  spec.ram = payload.ram.value_or(256);
  spec.max_physical_memory =
      bhyve ? saturating_add(spec.ram, 1280) : payload.max_physical_memory.value_or(256);
  spec.max_locked_memory = payload.max_locked_memory.value_or(spec.max_physical_memory);
  spec.max_swap = std::max(payload.max_swap.value_or(0), spec.max_physical_memory);
  spec.max_shm_memory = payload.max_shm_memory.value_or(spec.max_physical_memory);

  // Every later lookup names the zone by its UUID, so a zone of another name could never be found
  // again.
  spec.zonename = spec.uuid.to_string();
  if (payload.zonename && *payload.zonename != spec.zonename) {
    return invalid_payload("zonename {} is not the uuid {}: zones are named by their uuid",
                           quote(*payload.zonename), spec.zonename);
  }
  spec.zpool = payload.zpool ? std::move(*payload.zpool) : "zones";
  spec.zone_dataset = fmt::format("{}/{}", spec.zpool, spec.zonename);
  spec.zonepath = "/" + spec.zone_dataset;
  spec.quota = payload.quota.value_or(bhyve ? 1 : 10);

  if (payload.add_nics) {
    auto& nics = *payload.add_nics;
    const bool any_primary =
        std::ranges::any_of(nics, [](const NicPayload& nic) { return nic.primary == true; });
    for (size_t i = 0; i < nics.size(); ++i) {
      spec.nics.push_back(
          TRY(normalize_nic(static_cast<uint32_t>(i), spec.uuid, std::move(nics[i]), any_primary)));
    }
  }
  if (bhyve && payload.add_disks) {
    auto& disks = *payload.add_disks;
    for (size_t i = 0; i < disks.size(); ++i) {
      spec.disks.push_back(TRY(
          normalize_disk(spec.zpool, spec.uuid, static_cast<uint32_t>(i), std::move(disks[i]))));
    }
  }

  spec.customer_metadata = std::move(payload.customer_metadata).value_or(JsonMap{});
  spec.internal_metadata = std::move(payload.internal_metadata).value_or(JsonMap{});
  spec.nocloud_seed = asks_for(spec.internal_metadata, "cloudinit_datasource") ||
                      asks_for(spec.customer_metadata, "org.vesprix:cloudinit_datasource");
  spec.flexible_disk_size = payload.flexible_disk_size;
  if (bhyve && spec.nocloud_seed) {
    DiskSpec seed = seed_disk(spec);
    spec.internal_metadata.set("cloudinit_nocloud_path", seed.path);
    spec.disks.push_back(std::move(seed));
    if (spec.flexible_disk_size) {
      spec.flexible_disk_size = saturating_add(*spec.flexible_disk_size, SEED_DISK_MIB);
    }
  }
  assign_pci_slots(spec.disks);

  spec.image_uuid = payload.image_uuid;
  spec.owner_uuid = payload.owner_uuid.value_or(Uuid{});
  spec.billing_id = payload.billing_id.value_or(Uuid{});
  spec.alias = std::move(payload.alias);
  spec.hostname = std::move(payload.hostname);
  spec.dns_domain = payload.dns_domain ? std::move(*payload.dns_domain) : "local";
  spec.resolvers = std::move(payload.resolvers).value_or(std::vector<std::string>{});
  spec.routes = std::move(payload.routes).value_or(JsonMap{});
  spec.tags = std::move(payload.tags).value_or(JsonMap{});
  spec.tmpfs = payload.tmpfs;
  spec.cpu_cap = payload.cpu_cap;
  spec.cpu_shares = payload.cpu_shares.value_or(100);
  spec.zfs_io_priority = payload.zfs_io_priority.value_or(100);
  spec.max_lwps = payload.max_lwps.value_or(2000);
  spec.max_msg_ids = payload.max_msg_ids.value_or(4096);
  spec.max_sem_ids = payload.max_sem_ids.value_or(4096);
  spec.max_shm_ids = payload.max_shm_ids.value_or(4096);
  spec.vcpus = payload.vcpus.value_or(1);
  spec.kiplo_exec_timeout = payload.kiplo_exec_timeout.value_or(300);
  spec.bootrom = std::move(payload.bootrom);
  spec.bhyve_extra_opts = std::move(payload.bhyve_extra_opts);
  spec.autoboot = payload.autoboot.value_or(true);
  spec.firewall_enabled = payload.firewall_enabled.value_or(false);
  spec.maintain_resolvers = payload.maintain_resolvers.value_or(false);
  spec.do_not_inventory = payload.do_not_inventory.value_or(false);
  spec.delegate_dataset = payload.delegate_dataset.value_or(false);
  spec.indestructible_zoneroot = payload.indestructible_zoneroot.value_or(false);
  spec.indestructible_delegated = payload.indestructible_delegated.value_or(false);
  spec.create_only = payload.create_only.value_or(false);
  spec.nowait = payload.nowait.value_or(false);
  spec.limit_priv = parse_limit_priv(payload.limit_priv);
  spec.created_at = created_at;
  spec.vm_version = 1;

  TRY(check_zonecfg_values(spec));
  if (spec.indestructible_zoneroot || spec.indestructible_delegated) {
    return invalid_payload(
        "indestructible_zoneroot/indestructible_delegated are not yet supported");
  }
  return spec;
}

}  // namespace corvel::quarn
