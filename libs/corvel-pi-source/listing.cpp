/*
 * Reads the texts of a build store without any I/O: a pointer becomes a stamp, a listing becomes
 * file names, and a sums file yields one digest. The names from parse_listing go to pick_tarball
 * or find_tarball, and the name chosen there is the key for sha256_for.
 */
#include "corvel-pi-source/listing.hpp"

#include "corvel-base/text.hpp"
#include "corvel-record/json.hpp"
#include "corveld-store/compute/platform_image.hpp"

namespace corvel::pi {
namespace {

std::string_view last_component(std::string_view path) {
  // Without a slash the whole path is the last component.
  return rsplit_once(path, "/").value_or(Halves("", path)).second;
}

std::string tail_of(std::string_view stamp) {
  return fmt::format("{}.tgz", stamp);
}

}  // namespace

std::optional<std::string> stamp_from_pointer(std::string_view pointer) {
  // Blanks go first, since a final newline would hide the slash: "/x/S/\n" becomes "/x/S", then
  // "S".
  const auto stamp = last_component(trim_end(trim(pointer), '/'));
  if (!store::valid_pi_stamp(stamp)) return std::nullopt;
  return std::string(stamp);
}

std::vector<std::string> parse_listing(std::string_view listing) {
  std::vector<std::string> names;
  for (const auto line : lines(listing)) {
    // A line that is not JSON becomes a default Value, which has no name, so it is skipped and the
    // rest still counts.
    const auto entry = record::from_json(line).value_or(record::Value());
    const auto name = entry["name"].as_string();
    if (name && entry["type"].as_string() == "object") names.emplace_back(*name);
  }
  return names;
}

Result<std::optional<std::string>> find_tarball(const std::vector<std::string>& names,
                                                std::string_view prefix, std::string_view stamp) {
  const auto tail = tail_of(stamp);
  auto candidates = names;
  std::erase_if(candidates, [&](const std::string& name) {
    return !name.starts_with(prefix) || !name.ends_with(tail);
  });

  if (candidates.empty()) return std::nullopt;
  // A name listed twice counts as two candidates and fails as ambiguous.
  if (candidates.size() == 1) return candidates.front();
  return fail("ambiguous {}*{}: {}", prefix, tail, join(candidates, ", "));
}

Result<std::string> pick_tarball(const std::vector<std::string>& names, std::string_view prefix,
                                 std::string_view stamp) {
  if (auto name = TRY(find_tarball(names, prefix, stamp))) return *std::move(name);
  return fail("no {}*{} in the listing", prefix, tail_of(stamp));
}

std::optional<std::string> sha256_for(std::string_view sums, std::string_view name) {
  for (const auto line : lines(sums)) {
    const auto fields = split_whitespace(line);
    if (fields.size() < 2 || last_component(fields[1]) != name) continue;
    // A malformed digest does not end the search; a later line for the same name can still supply
    // one.
    if (fields[0].size() == 64 && all_bytes(fields[0], is_hex_digit)) return ascii_lower(fields[0]);
  }
  return std::nullopt;
}

}  // namespace corvel::pi
