/*
 * Compares a record's required members with the byte offsets that Builder::set noted.
 */
#include "corvel-record/builder.hpp"

#include <algorithm>

namespace corvel::record {

Result<> detail::check_supplied(AnyRef record, std::span<const size_t> offsets) {
  for (const Field& field : record.type().fields) {
    // The offset decides, not the value, so a member set to its default counts as supplied.
    bool is_supplied = std::ranges::find(offsets, field.offset) != offsets.end();
    if (field.presence == Field::Presence::Required && !is_supplied) {
      return fail("no value supplied for {}", field.key);
    }
  }
  return {};
}

}  // namespace corvel::record
