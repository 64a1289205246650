/*
 * Builds the statement text that zonecfg reads to create a zone, and splits such text back into
 * statements. build_create_zonecfg walks a VmCreateSpec and appends to one Zonecfg buffer: global
 * settings and attributes first, then bhyve attributes and disks, then NICs, and the primary marks
 * last. The helpers for disks and NICs return whole blocks from "add" to "end", which push_block
 * appends unchanged. Values go into the text without escaping, so each must already fit its place.
 */
#include "corveld-quarn/zonecfg/script.hpp"

#include <algorithm>

#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-crypto/encoding.hpp"

namespace corvel::quarn {
namespace {

constexpr int64_t PROVISIONING_MS = 300'000;

std::string_view flag(bool value) {
  return value ? "true" : "false";
}

/// How long the zone may take to provision: five minutes, and five for each 4 GiB of a large VM.
int64_t provisioning_timeout_ms(const VmCreateSpec& spec) {
  // Integer division counts whole 4 GiB steps: ram 8192 gives 2 and so 600,000 ms, and 12287 still
  // gives 2. Below 8192, and for another brand, one step applies.
  if (spec.brand == Brand::Bhyve && spec.ram >= 8192) {
    return static_cast<int64_t>(spec.ram / 4096) * PROVISIONING_MS;
  }
  return PROVISIONING_MS;
}

std::string device_block(const DiskSpec& disk) {
  std::string block = "add device\n";
  block += fmt::format("set match={}\n", disk.path);
  block += property_line("boot", flag(disk.boot));
  block += property_line("model", disk_model_name(disk.model));
  if (disk.media) block += property_line("media", disk_media_name(*disk.media));
  // At most one size is written, and image_size wins: a disk that carries both gets image-size and
  // no size line.
  if (disk.image_size) {
    block += property_line("image-size", std::to_string(*disk.image_size));
  } else if (disk.size) {
    block += property_line("size", std::to_string(*disk.size));
  }
  if (disk.image_uuid) block += property_line("image-uuid", disk.image_uuid->to_string());
  if (disk.pci_slot) block += property_line("pci-slot", *disk.pci_slot);
  block += property_line("uuid", disk.uuid.to_string());
  return block + "end\n";
}

std::string net_block(const NicSpec& nic) {
  std::string block = "add net\n";
  block += fmt::format("set physical={}\n", nic.interface);
  block += fmt::format("set mac-addr={}\n", ruin_mac(nic.mac));
  if (nic.nic_tag) block += fmt::format("set global-nic={}\n", *nic.nic_tag);
  if (!nic.gateways.empty()) {
    for (const IpAddr& gateway : nic.gateways) {
      if (gateway.is_v4()) {
        block += property_line("gateway", gateway.to_string());
        break;
      }
    }
    block += property_line("gateways", join(nic.gateways, ","));
  }
  if (!nic.addrs.empty()) {
    if (const auto first = NicAddr::representative_ipv4(nic.addrs)) {
      block += property_line("netmask", first->netmask().to_string());
      block += property_line("ip", first->address.to_string());
    }
    block +=
        property_line("ips", join(nic.addrs, ",", [](const NicAddr& a) { return a.as_string(); }));
  }
  if (nic.vlan_id) block += fmt::format("set vlan-id={}\n", *nic.vlan_id);
  if (!nic.allowed_ips.empty()) block += property_line("allowed_ips", join(nic.allowed_ips, ","));
  if (nic.model) block += property_line("model", *nic.model);
  // The pairs refer to the optionals of nic itself. An unset flag writes no line, whereas one set
  // to false writes the value "false", so the two stay distinct in the script.
  const std::pair<std::string_view, const std::optional<bool>&> flags[] = {
      {"allow_dhcp_spoofing", nic.allow_dhcp_spoofing},
      {"allow_ip_spoofing", nic.allow_ip_spoofing},
      {"allow_mac_spoofing", nic.allow_mac_spoofing},
      {"allow_restricted_traffic", nic.allow_restricted_traffic},
      {"allow_unfiltered_promisc", nic.allow_unfiltered_promisc},
  };
  for (const auto& [name, value] : flags) {
    if (value) block += property_line(name, flag(*value));
  }
  if (nic.mtu) block += property_line("mtu", std::to_string(*nic.mtu));
  return block + "end\n";
}

// Marks one NIC as primary and removes the mark from those with another MAC, each by selecting its
// net resource. The first NIC flagged primary wins, even if later ones carry the flag too; with
// none flagged, nothing is written. Both this select and net_block pass the MAC through ruin_mac,
// so the selector equals the mac-addr text written earlier.
void primary_marks(Zonecfg& script, const std::vector<NicSpec>& nics) {
  const auto primary = std::ranges::find_if(nics, &NicSpec::primary);
  if (primary == nics.end()) return;
  const std::string primary_mac = ruin_mac(primary->mac);
  for (const NicSpec& nic : nics) {
    const std::string mac = ruin_mac(nic.mac);
    script.line(
        fmt::format(R"(select net mac-addr={}; {} property (name=primary,value="true"); end)", mac,
                    mac == primary_mac ? "add" : "remove -F"));
  }
}

}  // namespace

std::string base64_standard(std::string_view bytes) {
  return crypto::base64_encode(bytes);
}

void Zonecfg::line(std::string_view text) {
  text_.append(text) += '\n';
}

void Zonecfg::push_block(std::string_view text) {
  text_.append(text);
}

// The value goes in bare, so a caller whose value needs quotes brings them along, as
// build_create_zonecfg does for limitpriv.
void Zonecfg::set(std::string_view property, std::string_view value) {
  line(fmt::format("set {}={}", property, value));
}

void Zonecfg::attr(std::string_view name, std::string_view value) {
  line(
      fmt::format(R"(add attr; set name="{}"; set type=string; set value="{}"; end)", name, value));
}

// Base64 text holds no double quote, semicolon or line feed, so free text such as an alias cannot
// end the quoted value early.
void Zonecfg::attr_base64(std::string_view name, std::string_view bytes) {
  attr(name, base64_standard(bytes));
}

void Zonecfg::capped_cpu(uint32_t percent) {
  // Whole CPUs are written without a fraction: 200 gives "2", while 150 takes the other branch and
  // gives "1.5".
  const std::string cpus = percent % 100 == 0 ? std::to_string(percent / 100)
                                              : plain_decimal(static_cast<double>(percent) / 100.0);
  line(fmt::format("add capped-cpu; set ncpus={}; end", cpus));
}

void Zonecfg::capped_memory(uint64_t physical_mib, uint64_t locked_mib, uint64_t swap_mib) {
  line(fmt::format("add capped-memory; set physical={}m; set locked={}m; set swap={}m; end",
                   physical_mib, locked_mib, swap_mib));
}

void Zonecfg::attr_transition(std::string_view from, std::string_view to, int64_t deadline_ms) {
  line(fmt::format(R"(add attr; set name=transition; set value="{}:{}:{}"; set type=string; end)",
                   from, to, deadline_ms));
}

void Zonecfg::attr_provisioning() {
  line(R"(add attr; set name="provisioning"; set type=string; set value=true;end)");
}

std::string property_line(std::string_view name, std::string_view value) {
  return fmt::format("add property (name={}, value=\"{}\")\n", name, value);
}

std::vector<std::string> statements(std::string_view script) {
  std::vector<std::string> pieces(1);
  bool in_quotes = false;
  int depth = 0;
  while (!script.empty()) {
    const char32_t c = pop_char(script);
    // A line feed splits even inside quotes or parentheses, a semicolon only outside both. So add
    // property (name=a,value="x;y"); end gives two statements, and the inner semicolon stays in
    // the first.
    if (c == '\n' || (c == ';' && !in_quotes && depth == 0)) {
      pieces.emplace_back();
      continue;
    }
    if (c == '"') in_quotes = !in_quotes;
    if (c == '(' && !in_quotes) ++depth;
    // The depth stays at zero on a stray closing parenthesis; a negative depth would keep later
    // semicolons from splitting.
    if (c == ')' && !in_quotes && depth > 0) --depth;
    append_utf8(pieces.back(), c);
  }
  std::vector<std::string> kept;
  for (const std::string& piece : pieces) {
    if (const auto trimmed = trim(piece); !trimmed.empty()) kept.emplace_back(trimmed);
  }
  return kept;
}

std::string build_create_zonecfg(const VmCreateSpec& spec, Time now) {
  Zonecfg script;
  script.line("create -b");
  script.set("zonepath", spec.zonepath);
  script.set("brand", brand_name(spec.brand));
  script.set("uuid", spec.uuid.to_string());
  script.line("set ip-type=exclusive");
  script.attr_provisioning();
  script.attr("vm-version", std::to_string(spec.vm_version));
  script.attr("create-timestamp", fmt::format("{}.{:03}Z", now.format("%Y-%m-%dT%H:%M:%S"),
                                              now.subsec_nanos() / 1'000'000));
  // Only a zone with autoboot set gets the transition attribute; its deadline is a point in Unix
  // milliseconds, now plus the timeout.
  if (spec.autoboot) {
    script.attr_transition("provisioning", "running",
                           now.unix_millis() + provisioning_timeout_ms(spec));
  }
  if (spec.image_uuid) script.attr("dataset-uuid", spec.image_uuid->to_string());
  script.set("cpu-shares", std::to_string(spec.cpu_shares));
  script.set("limitpriv", fmt::format("\"{}\"", join(spec.limit_priv, ",")));
  script.set("max-lwps", std::to_string(spec.max_lwps));
  script.set("max-msg-ids", std::to_string(spec.max_msg_ids));
  script.set("max-sem-ids", std::to_string(spec.max_sem_ids));
  script.set("max-shm-ids", std::to_string(spec.max_shm_ids));
  // The spec counts MiB and the property takes bytes: 256 becomes 268435456. From 2^44 MiB on, the
  // product no longer fits 64 bits, and the largest value is written instead of a wrapped, far
  // smaller one.
  uint64_t shm_bytes = 0;
  if (__builtin_mul_overflow(spec.max_shm_memory, uint64_t{1024 * 1024}, &shm_bytes)) {
    shm_bytes = UINT64_MAX;
  }
  script.set("max-shm-memory", std::to_string(shm_bytes));
  script.set("zfs-io-priority", std::to_string(spec.zfs_io_priority));
  script.set("autoboot", flag(spec.autoboot));
  script.capped_memory(spec.max_physical_memory, spec.max_locked_memory, spec.max_swap);
  // A cap of 0 counts as no cap, like an absent one; otherwise the script would ask for ncpus=0.
  if (spec.cpu_cap && *spec.cpu_cap != 0) script.capped_cpu(*spec.cpu_cap);
  script.attr("billing-id", spec.billing_id.to_string());
  script.attr("owner-uuid", spec.owner_uuid.to_string());
  if (spec.tmpfs) script.attr("tmpfs", std::to_string(*spec.tmpfs));
  if (spec.hostname) script.attr("hostname", *spec.hostname);
  script.attr("dns-domain", spec.dns_domain);
  if (spec.do_not_inventory) script.attr("do-not-inventory", "true");
  if (spec.firewall_enabled) script.attr("firewall-enabled", "true");
  if (spec.maintain_resolvers) script.attr("maintain-resolvers", "true");
  if (!spec.resolvers.empty()) script.attr("resolvers", join(spec.resolvers, ","));
  if (spec.alias) script.attr_base64("alias", *spec.alias);

  if (spec.brand == Brand::Bhyve) {
    script.attr("ram", std::to_string(spec.ram));
    script.attr("com1", "/dev/zconsole");
    script.attr("com2", "socket,/tmp/vm.ttyb");
    if (spec.bootrom) script.attr("bootrom", *spec.bootrom);
    if (spec.bhyve_extra_opts) script.attr("bhyve-extra-opts", *spec.bhyve_extra_opts);
    script.attr("zlog-mode", "g--");
    script.attr("zlog-name", "platform.log");
    script.attr("vcpus", std::to_string(spec.vcpus));
    if (spec.flexible_disk_size) {
      script.attr("flexible-disk-size", std::to_string(*spec.flexible_disk_size));
    }
    for (const DiskSpec& disk : spec.disks) script.push_block(device_block(disk));
  }
  for (const NicSpec& nic : spec.nics) script.push_block(net_block(nic));
  // Has to follow the net blocks, since its statements select resources that those blocks add.
  primary_marks(script, spec.nics);
  return std::move(script).text();
}

}  // namespace corvel::quarn
