/*
 * Reads a zone's configuration export line by line into a `ParsedExport`. `ParsedExport::parse`
 * keeps at most one resource open: an "add" line opens it, `parse_resource_line` collects the
 * lines that follow into its two maps, and "end" hands it to `finish_resource`, which turns it
 * into a NIC, an attribute, a device or the memory cap. Lines outside a resource set the zone's
 * own values. The helpers return none for text they cannot use, so malformed text does not stop
 * the reading.
 */
#include "corveld-quarn/export.hpp"

#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-crypto/encoding.hpp"
#include "corveld-quarn/spec.hpp"

namespace corvel::quarn {
namespace {

constexpr uint64_t MIB = 1024 * 1024;

// physical, mac-addr, global-nic and vlan-id come from the set lines, the rest from the "add
// property" lines. An entry missing from its map leaves the field empty, none or false.
NicJson nic_of(const Resource& net) {
  const TextMap& set = net.settings;
  const TextMap& props = net.property_values;
  NicJson nic{.interface = entry_of(set, "physical").value_or(""),
              .mac = entry_of(set, "mac-addr").transform(fix_mac).value_or(""),
              .ips = split_csv(entry_of(props, "ips").value_or("")),
              .gateways = split_csv(entry_of(props, "gateways").value_or("")),
              .nic_tag = entry_of(set, "global-nic"),
              .ip = entry_of(props, "ip"),
              .netmask = entry_of(props, "netmask"),
              .gateway = entry_of(props, "gateway"),
              .model = entry_of(props, "model"),
              .primary = entry_of(props, "primary") == "true"};
  if (auto mtu = entry_of(props, "mtu")) nic.mtu = unsigned_decimal<uint32_t>(*mtu);
  // A number too large for its field counts as none: 70000 does not fit the 16 bits of `vlan_id`.
  if (auto vlan = entry_of(set, "vlan-id")) nic.vlan_id = unsigned_decimal<uint16_t>(*vlan);
  return nic;
}

/// "512m", "2G", "1536K" or a byte count, in MiB.
std::optional<uint64_t> physical_mib(std::string_view text) {
  text = trim(text);
  if (text.empty()) return std::nullopt;
  // The last character picks the unit; without a known one the whole text is a byte count. "2G"
  // gives 2048, "1536K" rounds down to 1 and "1073741824" gives 1024. "1.5G" gives none, because
  // its number is not all digits.
  const char unit = text.back();
  const std::string_view number = text.substr(0, text.size() - 1);
  switch (unit) {
    case 'G':
    case 'g':
      return unsigned_decimal<uint64_t>(number).and_then([](uint64_t g) -> std::optional<uint64_t> {
        // Tested before multiplying, since an unsigned product would wrap silently to a much
        // smaller cap.
        if (g > UINT64_MAX / 1024) return std::nullopt;
        return g * 1024;
      });
    case 'M':
    case 'm':
      return unsigned_decimal<uint64_t>(number);
    case 'K':
    case 'k':
      return unsigned_decimal<uint64_t>(number).transform([](uint64_t k) { return k / 1024; });
    default:
      return unsigned_decimal<uint64_t>(text).transform([](uint64_t b) { return b / MIB; });
  }
}

/// The "limit=" piece of an rctl value list that is not in name and value form.
std::optional<std::string> rctl_limit(std::string_view rest) {
  rest = trim(rest);
  if (rest.size() < 2 || !rest.starts_with('(') || !rest.ends_with(')')) return std::nullopt;
  // From "(priv=privileged,limit=1073741824,action=deny)" this takes "1073741824" and passes over
  // the other pieces.
  for (const std::string_view piece : split(rest.substr(1, rest.size() - 2), ",")) {
    const auto halves = split_once(piece, "=");
    if (halves && trim(halves->first) == "limit") return std::string(trim(halves->second));
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> entry_of(const TextMap& map, std::string_view key) {
  // `TextMap` compares with std::less<>, so the lookup needs no temporary std::string for the key.
  const auto it = map.find(key);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

template <class T>
std::optional<T> unsigned_decimal(std::string_view text) {
  // At most one sign is dropped: "+5" gives 5, while "+", "++5" and "-5" give none.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !all_bytes(text, is_digit)) return std::nullopt;
  auto number = parse_int<T>(text);
  return number ? std::optional<T>(*number) : std::nullopt;
}

// The template's body is visible only here, so these are the types other files can use. A further
// type needs a line here and one in the header, or it will not link.
template std::optional<uint16_t> unsigned_decimal(std::string_view);
template std::optional<uint32_t> unsigned_decimal(std::string_view);
template std::optional<uint64_t> unsigned_decimal(std::string_view);

// The lines are views into `text`, which must outlive them.
std::vector<std::string_view> export_lines(std::string_view text) {
  std::vector<std::string_view> all = lines(text);
  for (std::string_view& line : all) line = trim(line);
  return all;
}

std::optional<std::pair<std::string, std::string>> parse_set(std::string_view line) {
  const auto rest = strip_prefix(line, "set ");
  if (!rest) return std::nullopt;
  const auto halves = split_once(*rest, "=");
  if (!halves) return std::nullopt;
  std::string_view value = trim(halves->second);
  // The length test matters for a lone double quote, which both starts and ends the value: 1 - 2
  // would wrap to a huge length and the quote would be lost instead of kept.
  if (value.size() >= 2 && value.starts_with('"') && value.ends_with('"')) {
    value = value.substr(1, value.size() - 2);
  }
  return std::pair{std::string(trim(halves->first)), std::string(value)};
}

std::optional<std::pair<std::string, std::string>> parse_property(std::string_view text) {
  text = trim(text);
  if (text.size() < 2 || !text.starts_with('(') || !text.ends_with(')')) return std::nullopt;
  const std::string_view inner = text.substr(1, text.size() - 2);

  const size_t name_at = inner.find("name=");
  if (name_at == std::string_view::npos) return std::nullopt;
  std::string_view name = inner.substr(name_at + 5);
  // The name ends at the first comma, or at the end of the text if there is none, and may stand in
  // quotes or not.
  name = trim_end(trim_start(trim(name.substr(0, name.find(','))), '"'), '"');

  const size_t value_at = inner.find("value=");
  if (value_at == std::string_view::npos) return std::nullopt;
  std::string_view value = trim_start(inner.substr(value_at + 6));
  if (value.starts_with('"')) {
    // A quoted value runs to the last quote, so commas stay inside it: (name=ips,value="a,b")
    // gives "ips" and "a,b", which `split_csv` takes apart later. A last quote at position 0 is
    // the opening one, so the value was never closed.
    const size_t closing = value.rfind('"');
    if (closing == 0) return std::nullopt;
    value = value.substr(1, closing - 1);
  } else {
    while (!value.empty() && (value.back() == ',' || value.back() == ' ')) value.remove_suffix(1);
  }
  return std::pair{std::string(name), std::string(value)};
}

std::vector<std::string> split_csv(std::string_view text) {
  std::vector<std::string> pieces;
  for (const std::string_view piece : split(text, ",")) {
    // " a,,b " gives "a" and "b". An empty text gives no pieces, which is how `nic_of` gets an
    // empty list for a missing property.
    if (const auto trimmed = trim(piece); !trimmed.empty()) pieces.emplace_back(trimmed);
  }
  return pieces;
}

std::string decode_alias(std::string_view text) {
  auto decoded = crypto::base64_decode(text);
  // Both tests must pass for the decoded text to be used. "d2Vi" becomes "web", but "abcd" decodes
  // to bytes that are not UTF-8 and so stays "abcd".
  if (decoded && is_valid_utf8(*decoded)) return std::move(*decoded);
  return std::string(text);
}

void ParsedExport::parse_resource_line(Resource& resource, std::string_view line) {
  if (line.size() >= 12 && line.starts_with("add property")) {
    if (auto property = parse_property(line.substr(12))) {
      resource.property_values.insert_or_assign(std::move(property->first),
                                                std::move(property->second));
    }
  } else if (line.size() >= 9 && line.starts_with("add value")) {
    const std::string_view rest = line.substr(9);
    std::optional<std::string> limit;
    // The name and value form is tried first, then the "limit=" form. Either result is stored as
    // "rctl-limit", where `finish_resource` looks for it.
    if (auto property = parse_property(rest)) {
      limit = std::move(property->second);
    } else {
      limit = rctl_limit(rest);
    }
    if (limit) resource.settings.insert_or_assign("rctl-limit", std::move(*limit));
  } else if (auto set = parse_set(line)) {
    resource.settings.insert_or_assign(std::move(set->first), std::move(set->second));
  }
}

void ParsedExport::finish_resource(ParsedExport& parsed, Resource resource) {
  if (resource.kind == "net") {
    parsed.nics.push_back(nic_of(resource));
  } else if (resource.kind == "attr") {
    auto name = entry_of(resource.settings, "name");
    auto value = entry_of(resource.settings, "value");
    // An attribute without a name or without a value is dropped.
    if (!name || !value) return;
    if (*name == "alias") {
      parsed.alias = decode_alias(*value);
    } else {
      parsed.attrs.insert_or_assign(std::move(*name), std::move(*value));
    }
  } else if (resource.kind == "rctl") {
    // A missing name compares unequal too, so a nameless rctl is passed over.
    if (entry_of(resource.settings, "name") != "zone.max-physical-memory") return;
    // The limit is in bytes: 1073741824 gives 1024 MiB. The assignment replaces a cap read earlier
    // from a capped-memory resource, even with none if the limit is unusable, and the reverse
    // holds for capped-memory below.
    parsed.max_physical_memory = entry_of(resource.settings, "rctl-limit")
                                     .and_then(unsigned_decimal<uint64_t>)
                                     .transform([](uint64_t bytes) { return bytes / MIB; });
  } else if (resource.kind == "device") {
    parsed.devices.push_back(std::move(resource));
  } else if (resource.kind == "capped-memory") {
    parsed.max_physical_memory = entry_of(resource.settings, "physical").and_then(physical_mib);
  }
}

ParsedExport ParsedExport::parse(std::string_view text) {
  ParsedExport parsed;
  std::optional<Resource> open;
  for (const std::string_view line : export_lines(text)) {
    if (line.empty()) continue;
    // While a resource is open, each line belongs to it: an "add net" before the "end" does not
    // open a second one.
    if (open) {
      if (line == "end") {
        finish_resource(parsed, std::move(*open));
        open.reset();
      } else if (char_count(line) != 3) {
        parse_resource_line(*open, line);
      }
      continue;
    }
    if (auto kind = strip_prefix(line, "add ")) {
      open = Resource{.kind = std::string(trim(*kind))};
    } else if (auto set = parse_set(line)) {
      if (set->first == "zonepath") parsed.zonepath = std::move(set->second);
      if (set->first == "brand") parsed.brand = std::move(set->second);
      // Only the exact text "true" turns autoboot on.
      if (set->first == "autoboot") parsed.autoboot = set->second == "true";
    }
  }
  // An export that stops before its last "end" still yields that resource.
  if (open) finish_resource(parsed, std::move(*open));
  return parsed;
}

}  // namespace corvel::quarn
