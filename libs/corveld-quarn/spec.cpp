#include "corveld-quarn/spec.hpp"

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corveld-quarn/error.hpp"

namespace corvel::quarn {

Result<Brand> parse_brand(std::string_view text) {
  if (text == "morlek-minimal") return Brand::MorlekMinimal;
  if (text == "bhyve") return Brand::Bhyve;
  return quarn_error(QuarnError::UnsupportedBrand{std::string(text)});
}

std::string_view brand_name(Brand brand) {
  return brand == Brand::Bhyve ? "bhyve" : "morlek-minimal";
}

Result<DiskModel> parse_disk_model(std::string_view text) {
  if (text == "virtio") return DiskModel::Virtio;
  if (text == "ahci") return DiskModel::Ahci;
  if (text == "nvme") return DiskModel::Nvme;
  return invalid_payload("unsupported bhyve disk model {}", quote(text));
}

std::string_view disk_model_name(DiskModel model) {
  switch (model) {
    case DiskModel::Virtio:
      return "virtio";
    case DiskModel::Ahci:
      return "ahci";
    case DiskModel::Nvme:
      return "nvme";
  }
  return "";
}

std::string_view disk_media_name(DiskMedia media) {
  return media == DiskMedia::Cdrom ? "cdrom" : "disk";
}

std::string NicAddr::as_string() const {
  switch (kind) {
    case Kind::Dhcp:
      return "dhcp";
    case Kind::Addrconf:
      return "addrconf";
    case Kind::Net:
      break;
  }
  return net.to_string();
}

std::optional<Cidr> NicAddr::representative_ipv4(const std::vector<NicAddr>& addrs) {
  for (const NicAddr& addr : addrs) {
    if (addr.kind == Kind::Net && addr.net.address.is_v4()) return addr.net;
  }
  return std::nullopt;
}

std::string DiskSpec::block_path() const {
  return fmt::format("/dev/zvol/dsk/{}", zvol);
}

std::string QuotaValue::zfs_arg() const {
  return unit == Unit::Gib ? fmt::format("{}g", count) : fmt::format("{}", count);
}

std::vector<std::string> VmCreateSpec::nic_tags() const {
  std::vector<std::string> tags;
  for (const NicSpec& nic : nics) {
    if (nic.nic_tag) tags.push_back(*nic.nic_tag);
  }
  return tags;
}

std::string fix_mac(std::string_view text) {
  return padded_mac(text, to_lower);
}

std::string padded_mac(std::string_view text, std::string (*lower)(std::string_view)) {
  return join(split(text, ":"), ":", [lower](std::string_view piece) {
    std::string lowered = lower(piece);
    const size_t width = char_count(lowered);
    return width < 2 ? std::string(2 - width, '0') + lowered : lowered;
  });
}

std::string ruin_mac(std::string_view text) {
  return join(split(text, ":"), ":", [](std::string_view piece) {
    const std::string_view rest = trim_start(piece, '0');
    return std::string(rest.empty() ? "0" : rest);
  });
}

}  // namespace corvel::quarn
