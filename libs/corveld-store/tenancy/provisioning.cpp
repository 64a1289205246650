/*
 * Describes a silo's provisioning policy and its parts as stored records, and holds the rules that
 * judge them. The `validate` methods judge the settings themselves, while `FreeFormLimits::check`
 * judges one create request against limits already in force. Limits should pass `validate` before
 * `check` relies on them, since `check` looks up a tier and multiplies without testing the ladder
 * again. The checks share no state, change nothing, and stop at the first broken rule, so the
 * order of their tests decides which text a caller sees.
 */
#include "corveld-store/tenancy/provisioning.hpp"

#include <algorithm>
#include <ranges>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "corvel-base/text.hpp"
#include "corvel-record/table.hpp"

namespace corvel::store {

// `validate` spells these field names out again as literals for its refusal texts, so a renamed
// field needs its literal changed as well.
CORVEL_RECORD(SiloRateCard,
              doc("The published per-dimension list prices of one silo. Rates are hourly decimal "
                  "strings, so that a price never passes through a float. What a tenant is "
                  "charged is its billing plan; this is what the console shows before a create."),
              FIELD(currency).doc("ISO 4217 code, three upper-case letters."), FIELD(cpu_per_hour),
              FIELD(memory_gib_per_hour), FIELD(local_disk_gib_per_hour),
              FIELD(replicated_standard_disk_gib_per_hour)
                  .doc("Absent when the silo publishes no price for the class."),
              FIELD(replicated_performance_disk_gib_per_hour));

// `check` adds one bound to the disk window described here: the product of memory and ratio is cut
// off at `DISK_CEILING_GIB`.
CORVEL_RECORD(
    FreeFormLimits,
    doc("The free-form shapes a silo will place. A vCPU count outside `cpu_tiers`, memory outside "
        "its tier's window, or a disk outside `[disk_gib_min, memory_gib * "
        "disk_gib_per_memory_gib]` is refused at the create edge, so that a console can only "
        "offer shapes the placer accepts."),
    FIELD(cpu_tiers).doc("Ascending by `cpu`, at least one entry."), FIELD(disk_gib_min),
    FIELD(disk_gib_per_memory_gib).doc("Boot-disk ceiling as a multiple of the requested memory."));

// The policy has no `validate` of its own. The limits and the rate card carry theirs, and each can
// be called only when its optional holds a value.
CORVEL_RECORD(
    SiloProvisioningPolicy,
    doc("The per-silo provisioning policy, stored separately from the core silo record so that "
        "silo-level provisioning controls can evolve independently behind one stable interface "
        "and storage key. An absent record is equivalent to the default policy. "
        "`instance_sizing` is required in persisted JSON and in a replacing write: `{}` is "
        "malformed rather than a silent reset."),
    FIELD(instance_sizing).doc("Which instance sizing forms this silo's tenants may use."),
    FIELD(free_form_limits)
        .defaulted()
        .doc("The shapes a free-form create may ask for. Null removes every limit; a record "
             "written before the field existed reads as the product default ladder."),
    FIELD(rate_card).doc(
        "The list prices the silo publishes for each dimension; none means the silo shows "
        "no prices."),
    FIELD(storage_classes)
        .defaulted()
        .doc("The storage classes the silo offers. A record written before the field existed "
             "offers local disks only."));

namespace {

// Typed as 64 bits so that a 32-bit GiB count is widened before it is multiplied. In 32 bits, 4
// GiB would already wrap to 0.
constexpr uint64_t GIB = uint64_t{1} << 30;

// Adds one for a remainder instead of adding `GIB - 1` before dividing, which could overflow near
// the top of the range. 1.5 GiB gives 2, exactly 2 GiB gives 2, and 0 gives 0.
uint64_t gib_rounded_up(uint64_t bytes) {
  return bytes / GIB + (bytes % GIB != 0);
}

// The rate's grammar first, then its digit counts, as the refusal texts tell them apart.
Result<> check_rate(std::string_view key, std::string_view rate) {
  // Without a point, `find` yields `npos` and `whole` becomes the entire text. With several, the
  // split is at the first, so "1.2.3" leaves "2.3" as the fraction and fails on its second point.
  const auto point = rate.find('.');
  const auto whole = rate.substr(0, point);
  const auto fraction = point == rate.npos ? std::string_view() : rate.substr(point + 1);
  // A point needs digits on both sides: "0.0125" and "3" pass, while ".5", "5.", "-1" and an empty
  // text are refused.
  const bool well_formed =
      !whole.empty() && all_bytes(whole, is_digit) &&
      (point == rate.npos || (!fraction.empty() && all_bytes(fraction, is_digit)));
  if (!well_formed) {
    return fail("rate_card.{}: {}", key, "must be a non-negative decimal such as 0.0125");
  }
  // Counts characters, not magnitude, so leading zeros use up integer digits and trailing zeros
  // use up fractional ones.
  if (whole.size() > 12 || fraction.size() > 6) {
    return fail("rate_card.{}: {}", key, "at most 12 integer digits and 6 fractional digits");
  }
  return {};
}

}  // namespace

Result<> SiloRateCard::validate() const {
  if (currency.size() != 3 || !all_bytes(currency, is_upper)) {
    return fail("rate_card.currency must be a three-letter ISO 4217 code");
  }
  TRY(check_rate("cpu_per_hour", cpu_per_hour));
  TRY(check_rate("memory_gib_per_hour", memory_gib_per_hour));
  TRY(check_rate("local_disk_gib_per_hour", local_disk_gib_per_hour));
  // The replicated rates are optional: an absent one is accepted, but a present one must meet the
  // same grammar as the rest.
  if (replicated_standard_disk_gib_per_hour) {
    TRY(check_rate("replicated_standard_disk_gib_per_hour",
                   *replicated_standard_disk_gib_per_hour));
  }
  if (replicated_performance_disk_gib_per_hour) {
    TRY(check_rate("replicated_performance_disk_gib_per_hour",
                   *replicated_performance_disk_gib_per_hour));
  }
  return {};
}

// Each tier reads as vCPUs, least memory and most memory, so 8 vCPUs take 8 to 96 GiB. The ladder
// satisfies `validate`: its tightest case, 1 GiB, allows a 75 GiB disk, above the 50 GiB minimum.
FreeFormLimits default_free_form_limits() {
  return {.cpu_tiers = {{1, 1, 8}, {2, 2, 24}, {4, 4, 64}, {8, 8, 96}, {16, 16, 128}},
          .disk_gib_min = 50,
          .disk_gib_per_memory_gib = 75};
}

Result<> FreeFormLimits::validate() const {
  if (cpu_tiers.empty()) return fail("free_form_limits.cpu_tiers must not be empty");
  if (cpu_tiers.size() > MOST_TIERS) return fail("free_form_limits: at most {} tiers", MOST_TIERS);
  if (disk_gib_per_memory_gib > MOST_DISK_PER_MEMORY) {
    return fail("free_form_limits.disk_gib_per_memory_gib must be at most {}",
                MOST_DISK_PER_MEMORY);
  }
  // Starting at 0 lets the first tier through, as its cpu is already known to be at least 1. Equal
  // neighbours are refused too, which keeps the lookup in `check` unambiguous.
  uint32_t previous = 0;
  for (const auto& tier : cpu_tiers) {
    if (tier.cpu < 1 || tier.cpu > MOST_CPU) {
      return fail("free_form_limits: a tier's cpu must be between 1 and {}", MOST_CPU);
    }
    if (tier.cpu <= previous) {
      return fail("free_form_limits.cpu_tiers must be strictly ascending by cpu");
    }
    if (tier.memory_gib_min == 0 || tier.memory_gib_min > tier.memory_gib_max) {
      return fail("free_form_limits: tier {} needs 0 < memory_gib_min <= memory_gib_max", tier.cpu);
    }
    if (tier.memory_gib_max > MOST_MEMORY_GIB) {
      return fail("free_form_limits: tier {} memory_gib_max must be at most {}", tier.cpu,
                  MOST_MEMORY_GIB);
    }
    previous = tier.cpu;
  }
  // Must come before the last loop: with both values zero, the comparison there would be 0 < 0 and
  // let the limits pass.
  if (disk_gib_per_memory_gib == 0 || disk_gib_min == 0) {
    return fail(
        "free_form_limits: disk_gib_min and disk_gib_per_memory_gib must be greater than zero");
  }
  if (disk_gib_min > DISK_CEILING_GIB) {
    return fail("free_form_limits.disk_gib_min is above the 16 TiB boot-disk ceiling");
  }
  // Every tier is tested because memory minimums need not rise with cpu. With a ratio of 75 and a
  // `disk_gib_min` of 100, a tier starting at 1 GiB is refused, since its ceiling there is 75 and
  // no disk would fit.
  for (const auto& tier : cpu_tiers) {
    const uint64_t smallest_ceiling = std::min<uint64_t>(
        uint64_t{tier.memory_gib_min} * disk_gib_per_memory_gib, DISK_CEILING_GIB);
    if (smallest_ceiling < disk_gib_min) {
      return fail("free_form_limits: tier {} cannot fit disk_gib_min at its smallest memory",
                  tier.cpu);
    }
  }
  return {};
}

Result<> FreeFormLimits::check(uint32_t cpu, uint64_t memory_bytes,
                               std::optional<uint64_t> requested_disk_bytes,
                               uint64_t resolved_disk_bytes) const {
  // The count must equal a tier's; nothing is rounded up to the next one. On the default ladder, 3
  // vCPUs are refused with the list 1, 2, 4, 8, 16.
  const auto tier = std::ranges::find(cpu_tiers, cpu, &CpuTier::cpu);
  if (tier == cpu_tiers.end()) {
    return fail("cpu must be one of {}; got {}",
                fmt::join(cpu_tiers | std::views::transform(&CpuTier::cpu), ", "), cpu);
  }
  // Products of 32-bit values and 2^30 stay inside 64 bits.
  if (memory_bytes < tier->memory_gib_min * GIB || memory_bytes > tier->memory_gib_max * GIB) {
    return fail("memory for {} vCPU must be between {} and {} GiB", cpu, tier->memory_gib_min,
                tier->memory_gib_max);
  }
  // A part GiB of memory counts as a whole one for the disk ceiling: 2.5 GiB becomes 3 and, at 75
  // per GiB, allows 225 GiB.
  const uint64_t memory_gib = gib_rounded_up(memory_bytes);
  const uint64_t ceiling_gib = std::min(memory_gib * disk_gib_per_memory_gib, DISK_CEILING_GIB);
  // The minimum binds only a size the caller asked for, so a smaller resolved disk passes when
  // none was requested. The ceiling applies to the resolved size in either case.
  const bool too_small = requested_disk_bytes && *requested_disk_bytes < disk_gib_min * GIB;
  if (too_small || resolved_disk_bytes > ceiling_gib * GIB) {
    return fail(
        "boot disk must be between {} and {} GiB for {} GiB of memory; this request resolves to "
        "{} GiB",
        disk_gib_min, ceiling_gib, memory_gib, gib_rounded_up(resolved_disk_bytes));
  }
  return {};
}

}  // namespace corvel::store
