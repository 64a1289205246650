#include "corveld-store/compute/platform_image.hpp"

#include "corvel-base/text.hpp"
#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_RECORD(ResolvedPi, FIELD(stamp), FIELD(platform_url), FIELD(platform_sha256),
              FIELD(boot_url), FIELD(boot_sha256));

bool valid_pi_stamp(std::string_view stamp) {
  constexpr size_t LONGEST = 64;
  const auto allowed = [](char c) { return is_alnum(c) || c == '-' || c == '.' || c == '_'; };
  return !stamp.empty() && stamp.size() <= LONGEST && is_alnum(stamp.front()) &&
         all_bytes(stamp, allowed) && !stamp.contains("..");
}

}  // namespace corvel::store
