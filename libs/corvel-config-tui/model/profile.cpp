/*
 * Reads a profile's typed texts as numbers on demand and keeps the bindings of single nodes. The
 * texts themselves are never changed by a reading, so half-typed input survives while the
 * calculations get a usable value. Both ways of removing a binding also drop a node's entry once
 * it is empty, which upholds the rule that the map holds no empty entries.
 */
#include "corvel-config-tui/model/profile.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corvel-config-tui/model/readings.hpp"

namespace corvel::config::tui {
namespace {

constexpr double DEFAULT_DISK_GB = 2000;

/// Zero for a text that is not a number.
double number(std::string_view text) {
  double value = parse_double(trim(text)).value_or(0);
  // A NaN would otherwise pass through the disk size into the capacity estimate.
  return std::isnan(value) ? 0 : value;
}

/// The whole part of the number, held between `least` and what the type can carry.
template <class T>
T whole_number(std::string_view text, T least) {
  constexpr T MOST = std::numeric_limits<T>::max();
  double value = number(text);
  // Checked before the cast, because converting a double that the type cannot hold is undefined.
  // For 64 bits the limit itself rounds up to 2^64, hence `>=`.
  if (value >= static_cast<double>(MOST)) return MOST;
  return value > least ? static_cast<T>(value) : least;
}

}  // namespace

// The disk defaults ask `is_storage()`, which reads the member `purpose`, so that member must stay
// declared before them.
Profile::Profile(std::string name, size_t quantity, Eligibility purpose)
    : name(std::move(name)),
      quantity(std::to_string(quantity)),
      purpose(purpose),
      disk_count(is_storage() ? "12" : "4"),
      disk_size_gb(is_storage() ? "16000" : "2000") {}

std::vector<Eligibility> Profile::eligibility() const {
  if (is_storage()) return {Eligibility::Storage};
  if (eligibility_override) return *eligibility_override;
  if (may_hold_seats) return {Eligibility::ControlPlane, Eligibility::Compute};
  return {Eligibility::Compute};
}

void Profile::toggle_seats() {
  may_hold_seats = !may_hold_seats;
  if (auto& roles = eligibility_override) {
    // Erasing first means that switching seats on cannot list the role twice.
    std::erase(*roles, Eligibility::ControlPlane);
    if (may_hold_seats) roles->insert(roles->begin(), Eligibility::ControlPlane);
  }
}

uint32_t Profile::qty_n() const {
  return whole_number<uint32_t>(quantity, 1);
}

uint32_t Profile::disk_count_n() const {
  return whole_number<uint32_t>(disk_count, 1);
}

double Profile::disk_size_gb_n() const {
  double size = number(disk_size_gb);
  return size == 0 ? DEFAULT_DISK_GB : size;
}

uint32_t Profile::spares_n() const {
  return whole_number<uint32_t>(spares, 0);
}

uint64_t Profile::admin_nic_floor_n() const {
  // The floor is applied while the value is still signed; a negative one would turn huge as
  // unsigned.
  return std::max<int64_t>(js_int(admin_nic_floor).value_or(1), 1);
}

uint64_t Profile::max_nic_speed() const {
  uint64_t fastest = 1;
  // The fastest so far serves as the least value, so slower or unreadable entries leave it alone:
  // "10, 25, x" gives 10, 25, 25.
  for (const auto& speed : split_list(nic_speeds)) fastest = whole_number(speed, fastest);
  return fastest;
}

zfs::Recommendation Profile::recommendation() const {
  return zfs::recommend(disk_count_n(), layout, disk_size_gb_n());
}

// The pointer leads into `overrides` and dangles once that binding is erased.
const NicBinding* Profile::binding(size_t node, const std::string& role) const {
  auto own = overrides.find(node);
  if (own == overrides.end() || !own->second.nics.contains(role)) return nullptr;
  return &own->second.nics.at(role);
}

void Profile::set_binding(size_t node, const std::string& role, std::optional<NicBinding> binding) {
  // This creates the entry if there is none, even when a binding is being removed; the last line
  // takes it out again if nothing fills it.
  auto& own = overrides[node];
  own.nics.erase(role);
  if (binding) own.nics[role] = std::move(*binding);
  if (own.empty()) overrides.erase(node);
}

void Profile::clear_bindings(const std::string& role) {
  for (auto& [node, own] : overrides) own.nics.erase(role);
  std::erase_if(overrides, [](const auto& entry) { return entry.second.empty(); });
}

}  // namespace corvel::config::tui
