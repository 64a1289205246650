/*
 * Asks the caller's lookup about each founder zone and its replacement, and fails when a founder
 * and its own replacement exist together. The pairs found also go to the setup code's disposition
 * check, which decides between the two hints in the message. A failed lookup ends the check with
 * its own error.
 */
#include "corveladm/update/founder_pivot.hpp"

#include "corvel-base/text.hpp"
#include "corveladm/setup/flag_derived.hpp"
#include "corveladm/update/components.hpp"

namespace corveladm::update {

Result<> refuse_unfinished_founder_pivot(const ZoneLookup& lookup) {
  std::vector<bool> founders;
  std::vector<std::string> replacements;
  std::vector<std::string> conflicts;
  for (const std::string_view founder : {FOUNDER_FDB, FOUNDER_CORVELD}) {
    const std::string_view replacement = *founder_replacement(founder);
    const bool founder_exists = TRY(lookup(founder)).has_value();
    const bool replacement_exists = TRY(lookup(replacement)).has_value();
    // Recorded before the skip below, so that founders[0] is always FOUNDER_FDB and founders[1]
    // FOUNDER_CORVELD, as the disposition call expects. A replacement without its founder is kept
    // in `replacements` but is no conflict.
    founders.push_back(founder_exists);
    if (!replacement_exists) continue;
    replacements.emplace_back(replacement);
    if (founder_exists) conflicts.push_back(fmt::format("{} and {}", founder, replacement));
  }
  if (conflicts.empty()) return {};

  const bool resumable =
      setup::pivot_bootstrap_disposition(replacements, founders[0], founders[1]) ==
      setup::PivotDisposition::Resumable;
  const std::string_view hint =
      resumable ? "re-run `corveladm setup bootstrap` to finish it, then update"
                : "`corveladm setup bootstrap` cannot resume it from this state; inspect the zone "
                  "and operation records and finish the pivot before updating";
  return fail(
      "refusing to update: the founder pivot on this host is unfinished ({} both exist), and an "
      "update would reprovision the founder the pivot retires. {}",
      join(conflicts, "; "), hint);
}

}  // namespace corveladm::update
