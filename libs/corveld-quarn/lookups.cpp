#include "corveld-quarn/lookups.hpp"

#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corveld-quarn/export.hpp"

namespace corvel::quarn {
namespace {

std::optional<std::string> zvol_of_match(std::string_view match) {
  match = trim(match);
  if (auto zvol = strip_prefix(match, "/dev/zvol/rdsk/")) return std::string(*zvol);
  if (auto zvol = strip_prefix(match, "/dev/zvol/dsk/")) return std::string(*zvol);
  return std::nullopt;
}

std::string without_whitespace(std::string_view text) {
  std::string kept;
  while (!text.empty()) {
    const char32_t c = pop_char(text);
    if (!is_whitespace(c)) append_utf8(kept, c);
  }
  return kept;
}

std::string_view unquoted(std::string_view text) {
  return trim_end(trim_start(text, '"'), '"');
}

}  // namespace

std::string zoneroot_of(std::string_view dataset) {
  const size_t slash = dataset.rfind('/');
  return std::string(slash == std::string_view::npos ? dataset : dataset.substr(0, slash));
}

std::optional<std::string> boot_disk_dataset(std::string_view export_text) {
  bool inside = false;
  bool boot = false;
  std::optional<std::string> volume;
  for (const std::string_view line : export_lines(export_text)) {
    if (line == "add device") {
      inside = true;
      boot = false;
      volume.reset();
    } else if (!inside) {
      continue;
    } else if (line == "end") {
      if (boot && volume) return volume;
      inside = false;
      volume.reset();
    } else if (line.size() >= 10 && line.starts_with("set match=")) {
      volume = zvol_of_match(line.substr(10));
    } else if (is_boot_property(line)) {
      boot = true;
    }
  }
  return std::nullopt;
}

bool is_boot_property(std::string_view line) {
  const std::string bare = without_whitespace(line);
  return bare.contains("name=boot,") && bare.contains("value=\"true\"");
}

std::optional<uint64_t> attr_value_from_parenthesised(std::string_view line) {
  const size_t at = line.find("value=");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view value = line.substr(at + 6);
  value = trim_start(value.substr(0, value.find("value=")), '"');
  size_t digits = 0;
  while (digits < value.size() && is_digit(value[digits])) ++digits;
  if (digits == 0) return std::nullopt;
  auto number = parse_int<uint64_t>(value.substr(0, digits));
  return number ? std::optional(*number) : std::nullopt;
}

std::optional<uint64_t> flexible_disk_size_mib(std::string_view export_text) {
  bool inside = false;
  for (const std::string_view line : export_lines(export_text)) {
    if (line.contains("name=flexible-disk-size") && line.contains("value=")) {
      if (auto size = attr_value_from_parenthesised(line)) return size;
    }
    if (line == "set name=flexible-disk-size") {
      inside = true;
    } else if (!inside) {
      continue;
    } else if (line == "end") {
      inside = false;
    } else if (line.size() >= 10 && line.starts_with("set value=")) {
      return unsigned_decimal<uint64_t>(unquoted(trim(line.substr(10))));
    }
  }
  return std::nullopt;
}

std::vector<std::string> delegated_datasets(std::string_view export_text) {
  std::vector<std::string> names;
  bool inside = false;
  for (const std::string_view line : export_lines(export_text)) {
    if (line == "add dataset") {
      inside = true;
    } else if (line == "end") {
      inside = false;
    } else if (inside && line.starts_with("set name=")) {
      names.emplace_back(unquoted(trim(line.substr(9))));
    }
  }
  return names;
}

}  // namespace corvel::quarn
