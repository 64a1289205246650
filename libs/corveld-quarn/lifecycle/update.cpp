#include "corveld-quarn/lifecycle/update.hpp"

#include <cctype>

#include "corvel-base/unicode.hpp"
#include "corveld-quarn/error.hpp"
#include "corveld-quarn/files.hpp"
#include "corveld-quarn/lock.hpp"

namespace corvel::quarn {

Result<> set_customer_metadata(ZoneHost& host, const Uuid& uuid, const JsonMap& updates) {
  const ZoneLock lock = TRY(ZoneLock::acquire(uuid));
  return set_customer_metadata_in(host, uuid, updates);
}

Result<> set_customer_metadata_in(ZoneHost& host, const Uuid& uuid, const JsonMap& updates) {
  const auto listing = TRY(host.zone_info(uuid));
  if (!listing) return invalid_payload("zone {} not found on this host", uuid.to_string());
  return update_customer_metadata(listing->zonepath, updates);
}

namespace {

bool is_hostname_label(std::string_view name) {
  if (name.empty() || name.size() > 63 || name.front() == '-' || name.back() == '-') return false;
  for (const char c : name) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return false;
  }
  return true;
}

}  // namespace

Result<> set_hostname_in(ZoneHost& host, const Uuid& uuid, std::string_view name) {
  if (!is_hostname_label(name))
    return invalid_payload("{} is not a single hostname label", quote(name));
  const ZoneLock lock = TRY(ZoneLock::acquire(uuid));
  const auto listing = TRY(host.zone_info(uuid));
  if (!listing) return invalid_payload("zone {} not found on this host", uuid.to_string());
  TRY(host.zonecfg(ZoneTarget::uuid(uuid),
                   fmt::format("select attr name=hostname; set value=\"{}\"; end\n", name)));
  return write_nodename(listing->zonepath, name);
}

}  // namespace corvel::quarn
