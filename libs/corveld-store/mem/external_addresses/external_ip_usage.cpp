// What is read of external IPs beside the records: the pages of a project's, a tenant's or every
// record, the usage event log by cursor, a tenant's count against its ceiling, and each silo's
// billing switches, whose every change the log records.
#include <charconv>

#include "corveld-store/mem/core/page.hpp"
#include "corveld-store/mem/external_addresses/external_address_family.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/routines/standing_status.hpp"
#include "corveld-store/mem/state/ledger.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/mem/state/services.hpp"
#include "corveld-store/mem/state/tenancy.hpp"

namespace corvel::store::mem {
namespace {

/// An event's position as its cursor: 20 lower-case hexadecimal digits.
std::string cursor(uint64_t position) {
  // The fixed width makes cursors sort as text in the same order as their positions. A 64-bit
  // position needs at most 16 digits, so it always fits; 255 becomes 18 zeros followed by ff.
  return fmt::format("{:020x}", position);
}

/// The position after the cursor; text that is no 64-bit hexadecimal number is refused.
Result<uint64_t> start_after(const std::optional<std::string>& after) {
  // Without a cursor the reading starts at position 0, the oldest event in the log.
  if (!after) return 0;
  std::string_view digits = *after;
  // `from_chars` accepts no leading plus, so one is taken off by hand. A lone "+" leaves nothing
  // and is refused below, as is a second plus.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  uint64_t position = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), position, 16);
  // All three tests are needed: empty text, a number that is malformed or beyond 64 bits, and
  // trailing text. For example "1g" parses as 1 without an error but stops before the g.
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size()) {
    return conflict("bad event cursor {}", quote(*after));
  }
  // The cursor names the last event seen, so reading resumes one later: "1f" is 31 and gives 32.
  // The largest value is kept as it is, since adding one would wrap to 0 and start the log again.
  return position == std::numeric_limits<uint64_t>::max() ? position : position + 1;
}

}  // namespace

Result<Page<ExternalIp>> MemExternalAddresses::list_external_ips_page(ExternalIpListScope scope,
                                                                      std::optional<Uuid> after,
                                                                      uint64_t limit) {
  return frame_.look(reads("list_external_ips_page"),
                     [&](const Inner& inner) -> Result<Page<ExternalIp>> {
                       const auto& ips = inner.services->external_ips;
                       const auto record = [&](const Uuid& id) { return ips.find(id); };
                       switch (scope.kind) {
                         case ExternalIpListScope::Kind::Project:
                           return index_page<ExternalIp>(ips.external_ips_by_project.ids(scope.id),
                                                         after, limit, MAX_PAGE, record);
                         case ExternalIpListScope::Kind::Tenant:
                           return index_page<ExternalIp>(ips.external_ips_by_tenant.ids(scope.id),
                                                         after, limit, MAX_PAGE, record);
                         // Needs no index: it leaves the switch and pages the whole table below.
                         case ExternalIpListScope::Kind::All:
                           break;
                       }
                       return index_page<ExternalIp>(ips, after, limit, MAX_PAGE);
                     });
}

Result<std::vector<ExternalIpEventEntry>> MemExternalAddresses::list_external_ip_events(
    std::optional<std::string> after, uint64_t limit) {
  return frame_.look(reads("list_external_ip_events"),
                     [&](const Inner& inner) -> Result<std::vector<ExternalIpEventEntry>> {
                       // A bad cursor refuses the whole read instead of falling back to the start
                       // of the log.
                       const uint64_t start = TRY(start_after(after));
                       const auto& events = inner.services->external_ip_events;
                       // A limit of 0 is read as 1, and no upper cap is applied to larger ones.
                       const uint64_t wanted = limit == 0 ? 1 : limit;
                       std::vector<ExternalIpEventEntry> entries;
                       // An event's cursor is its index in the log, so cursors stay valid only
                       // while events are appended and none are removed or reordered. With three
                       // events, a cursor for position 1 and a limit of 5, only position 2 is
                       // returned. A start at or past the end gives an empty list.
                       for (uint64_t at = start; at < events.size() && entries.size() < wanted;
                            ++at) {
                         entries.push_back({.cursor = cursor(at), .event = events[at]});
                       }
                       return entries;
                     });
}

Result<ExternalIpUsage> MemExternalAddresses::external_ip_usage(const Uuid& tenant_id) {
  return frame_.look(
      reads("external_ip_usage"), [&](const Inner& inner) -> Result<ExternalIpUsage> {
        const Tenant* tenant = TRY(stored(inner.tenancy->tenants, tenant_id));
        const LedgerArea& ledger = *inner.ledger;
        const SiloLimits* limits = ledger.silo_limits.find(tenant->silo_id);
        // Silo limits are required for an answer, while the tenant's overrides and usage below may
        // be absent.
        if (!limits) {
          return Error::of(StoreError{StoreError::SiloLimitsNotConfigured{tenant->silo_id}});
        }
        const auto view =
            TenantLimitsView::resolve(tenant_id, standing_status(inner, tenant_id), *limits,
                                      copy_if_stored(ledger.tenant_limit_overrides, tenant_id),
                                      copy_if_stored(ledger.tenant_usage, tenant_id));
        // Only the ceiling and its source are taken from the view. The count held is taken from
        // the records themselves, not from the ledger's usage.
        for (const EffectiveLimit& entry : view.limits) {
          if (entry.dimension != Dimension::ExternalIps) continue;
          // A released external IP keeps its record until the sweep erases it, so it still counts
          // here during its quarantine.
          const uint64_t held =
              inner.services->external_ips.external_ips_by_tenant.ids(tenant_id).size();
          uint64_t floating = 0;
          // Floating IPs count against the same ceiling. The whole table is scanned, each match
          // adding 1, so three external and two floating IPs give 5.
          for (const auto& [id, ip] : inner.net->floating_ips)
            floating += ip.tenant_id == tenant_id;
          return ExternalIpUsage{
              .held = held + floating, .limit = entry.limit, .limit_source = entry.source};
        }
        return Error::of(StoreError{StoreError::Backend{"limits view lacks external_ips"}});
      });
}

Result<SiloExternalIpPolicy> MemExternalAddresses::get_silo_external_ip_policy(
    const Uuid& silo_id) {
  return frame_.look(reads("get_silo_external_ip_policy"),
                     [&](const Inner& inner) -> Result<SiloExternalIpPolicy> {
                       // Called only for its refusal when the silo does not exist; the record it
                       // finds is not used.
                       TRY(stored(inner.tenancy->silos, silo_id));
                       const auto* policy = inner.services->silo_external_ip_policies.find(silo_id);
                       // A silo with no stored policy reads as the default one, and nothing is
                       // written for it.
                       return policy ? *policy : SiloExternalIpPolicy{};
                     });
}

Result<SiloExternalIpPolicy> MemExternalAddresses::put_silo_external_ip_policy(
    const Uuid& silo_id, SiloExternalIpPolicy policy, Time at) {
  return frame_.change(
      writes("put_silo_external_ip_policy"), [&](Inner& inner) -> Result<SiloExternalIpPolicy> {
        TRY(stored(inner.tenancy->silos, silo_id));
        ServicesArea& services = *inner.services;
        const auto* stored_policy = services.silo_external_ip_policies.find(silo_id);
        // Copied before the put, because `stored_policy` points into the table that the put
        // changes. This earlier policy, not the new one, is what the caller gets back.
        const SiloExternalIpPolicy before = stored_policy ? *stored_policy : SiloExternalIpPolicy{};
        TRY(services.silo_external_ip_policies.put(silo_id, policy));
        // The event carries the new policy and is added even when it equals the earlier one. It
        // follows the put, so a failed put adds no event.
        services.external_ip_events.push_back(
            {.at = at, .silo_id = silo_id, .event = ExternalIpEventKind::PolicyChanged{policy}});
        return before;
      });
}

}  // namespace corvel::store::mem
