// The reader of a zone's configuration export. It never fails: what the host prints is read
// tolerantly, lines and resources it does not know are passed over, unusable values become none,
// and of repeated values the last one stays.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvel::quarn {

using TextMap = std::map<std::string, std::string, std::less<>>;

/// The entry of `key`, if the map has one.
std::optional<std::string> entry_of(const TextMap& map, std::string_view key);

/// One resource of the export, from its "add" line to its "end".
struct Resource {
  std::string kind;
  TextMap settings;         ///< its set lines, and "rctl-limit" from an rctl value line
  TextMap property_values;  ///< its "add property" lines, by name
};

/// One NIC of a zone, as its net resource describes it.
struct NicJson {
  std::string interface;
  std::string mac;  ///< by `fix_mac`
  std::vector<std::string> ips;
  std::vector<std::string> gateways;
  std::optional<std::string> nic_tag;
  std::optional<std::string> ip;
  std::optional<std::string> netmask;
  std::optional<std::string> gateway;
  std::optional<std::string> model;
  std::optional<uint32_t> mtu;
  std::optional<uint16_t> vlan_id;
  bool primary = false;

  bool operator==(const NicJson&) const = default;
};

struct ParsedExport {
  std::optional<uint64_t> max_physical_memory;  ///< MiB
  std::string brand;
  std::string zonepath;
  std::vector<NicJson> nics;
  std::vector<Resource> devices;
  std::optional<std::string> alias;  ///< decoded
  TextMap attrs;                     ///< every other attr, by name
  bool autoboot = false;

  static ParsedExport parse(std::string_view text);
  static void parse_resource_line(Resource& resource, std::string_view line);
  static void finish_resource(ParsedExport& parsed, Resource resource);
};

/// A line "set key=value": trimmed, and a value in double quotes without them.
std::optional<std::pair<std::string, std::string>> parse_set(std::string_view line);

/// "(name=..., value=...)": the name, and the value, quoted or not.
std::optional<std::pair<std::string, std::string>> parse_property(std::string_view text);

/// The pieces between commas, trimmed; empty ones dropped.
std::vector<std::string> split_csv(std::string_view text);

/// The text that strict base64 of UTF-8 stands for, or the text itself.
std::string decode_alias(std::string_view text);

/// Digits with an optional leading "+", in range; none for anything else.
template <class T>
std::optional<T> unsigned_decimal(std::string_view text);

extern template std::optional<uint16_t> unsigned_decimal(std::string_view);
extern template std::optional<uint32_t> unsigned_decimal(std::string_view);
extern template std::optional<uint64_t> unsigned_decimal(std::string_view);

/// The export's lines, trimmed, blank ones included.
std::vector<std::string_view> export_lines(std::string_view text);

}  // namespace corvel::quarn
