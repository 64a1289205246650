/*
 * Describes the record that asks for a platform image to be staged, and decides which strings may
 * serve as its stamp. Reading the record does not apply that check, so `valid_pi_stamp` has to be
 * called on a stamp before it is used as a directory name.
 */
#include "corveld-store/compute/platform_image.hpp"

#include "corvel-base/text.hpp"
#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_RECORD(
    PiStageRequest,
    doc("One platform image that the booter should fetch, verify and stage. The URLs must be "
        "reachable from the booter zone (public upstream trees or a mirror inside the data "
        "center); resolving a named source (`vesprix`, `vudideda-duzoz`) to concrete URLs "
        "happens in the operator tooling that writes this record, which keeps the booter a "
        "plain fetch, verify and unpack executor."),
    FIELD(stamp).doc("PI stamp; must match the stamp embedded in the fetched tree (the "
                     "honest-stamp check), and names `/data/pi/<stamp>`."),
    FIELD(platform_url).doc("The vesprix-live platform tarball (`platform-*<stamp>.tgz`)."),
    FIELD(platform_sha256)
        .defaulted()
        .doc("Expected digest, when the source publishes one or the operator pins it ahead of "
             "the fetch. Null means: trust TLS, and record the digest computed at ingest as the "
             "authoritative pin from then on."),
    FIELD(boot_url).defaulted().doc(
        "The PI's matching loader tarball (`boot-*<stamp>.tgz`). Absent leaves any local-boot "
        "loader that is already staged in place: the local-boot tarballs are never rotated "
        "underneath an enrolment."),
    FIELD(boot_sha256).defaulted());

bool valid_pi_stamp(std::string_view stamp) {
  constexpr size_t LONGEST = 64;
  const auto allowed = [](char c) { return is_alnum(c) || c == '-' || c == '.' || c == '_'; };
  // The empty test comes first because `front()` on an empty view is undefined. The first byte
  // must be alphanumeric, which refuses `-x` and `.x`. `a..b` passes the byte check and is refused
  // only by the search for two dots, while `20260622T191148Z` passes throughout.
  return !stamp.empty() && stamp.size() <= LONGEST && is_alnum(stamp.front()) &&
         all_bytes(stamp, allowed) && !stamp.contains("..");
}

}  // namespace corvel::store
