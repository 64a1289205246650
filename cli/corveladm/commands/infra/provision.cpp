/*
 * Starts an infra zone, or finds that it already stands, and follows the operation to its end.
 * provision_infra_zone_client_spec refuses kinds that can't be provisioned generically, then lists
 * the registered zones and lets existing() choose between three outcomes: report a converged zone,
 * fail on a conflict, or go on to the create request. Output settings are checked before that
 * request, since a later failure would leave the operation running unreported. With no_wait the
 * function returns once the operation has started; otherwise it waits and reads the zone record
 * again.
 */
#include "corveladm/commands/infra/provision.hpp"

#include "corvel-admin-client/hardware.hpp"
#include "corvel-record/table.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/resolve/fleet.hpp"
#include "corveladm/watch/operation_watch.hpp"

namespace corveladm::commands {
namespace {

/// What a re-run found: a zone that already stands as asked.
struct Converged {
  // Marks the output of a no-op run, so a script can tell it from the record of a new zone or
  // operation.
  bool converged = true;
  admin::InfraZone zone;
  CORVEL_DESCRIBED;
};

CORVEL_RECORD(Converged, FIELD(converged), FIELD(zone));

/// The first zone with the spec's uuid or alias decides; none lets the provisioning start.
Result<std::optional<admin::InfraZone>> existing(const std::vector<admin::InfraZone>& zones,
                                                 const ZoneProvision& provision) {
  const auto& spec = provision.spec;
  // Matching on either key catches half matches: a zone with the same alias but another uuid is
  // found here and then refused as a conflict, rather than missed.
  const auto found = std::ranges::find_if(zones, [&](const admin::InfraZone& zone) {
    return zone.id == spec.zone_uuid || zone.alias == spec.alias;
  });
  if (found == zones.end()) return std::nullopt;

  const auto& zone = *found;
  if (zone.id != spec.zone_uuid || zone.alias != spec.alias || zone.kind != spec.kind)
    return fail(
        "existing infra zone {} ({}, {}) conflicts with requested {} ({}, {}); choose a new "
        "UUID/alias or reconcile the existing record first",
        zone.id, zone.alias, zone.kind.as_str(), spec.zone_uuid, spec.alias, spec.kind.as_str());
  // An empty optional compares unequal to any CN, so a zone whose host isn't recorded is refused
  // too and shown as (unknown).
  if (zone.host_cn_uuid != provision.target_cn)
    return fail("infra zone {} ({}) already belongs to CN {}; requested CN is {}", zone.alias,
                zone.id,
                zone.host_cn_uuid ? zone.host_cn_uuid->to_string() : std::string("(unknown)"),
                provision.target_cn);
  // Only Active counts as converged; a zone still being built or already torn down ends the run
  // here.
  if (zone.state != store::InfraZoneState::Active)
    return fail("infra zone {} ({}) already exists in state {}; inspect it before retrying",
                zone.alias, zone.id, zone.state);
  return zone;
}

}  // namespace

Result<> reject_ungeneric_spec(const admin::InfraZoneSpec& spec) {
  // The result may be empty, and such a kind is refused along with Fdb and Unknown. The empty test
  // must stay first, since the other two dereference the value.
  const auto fixed = spec.kind.fixed();
  if (!fixed || *fixed == store::FixedZoneKind::Fdb || *fixed == store::FixedZoneKind::Unknown)
    return fail("{} zones cannot use generic provisioning; use `corveladm fdb grow` for fdb",
                spec.kind.as_str());
  if (spec.nics.empty()) return fail("infra-zone spec must contain at least one NIC");
  return {};
}

Result<> provision_infra_zone_client_spec(Context& ctx, const Client& client,
                                          const ZoneProvision& provision) {
  const auto& spec = provision.spec;
  TRY(reject_ungeneric_spec(spec));
  const auto zones =
      TRY(resolve::all_infra_zones(client).context("list infra zones before convergence"));
  if (const auto zone = TRY(existing(zones, provision))) {
    if (TRY(emit(ctx.output, Converged{.zone = *zone}))) return {};
    println("infra zone {} ({}) is already Active on {}; no changes", zone->alias, zone->id,
            provision.target_cn);
    return {};
  }

  // Output flags that would be refused are refused before the zone is asked for.
  const auto format = TRY(ctx.output.format());
  const auto started = TRY(client.infra_zone_provision_create()
                               .body({.image_stamp = provision.image_stamp,
                                      .spec = spec,
                                      .target_cn_uuid = provision.target_cn})
                               .send()
                               .context("start infra-zone provisioning"));
  // A structured no-wait run prints the started operation and nothing else, so it has to return
  // ahead of the plain text below.
  if (format != OutputFormat::Table && provision.no_wait) return emit_value(format, started);

  println("infra-zone provision started for {} ({}): operation {}", spec.alias, spec.zone_uuid,
          started.operation_id);
  if (provision.no_wait) {
    println("watch with: corveladm operation show {}", started.operation_id);
    return {};
  }
  TRY(watch_operation(client, started.operation_id, ctx.clock));
  // The record is read only after the wait, so that the output shows the finished zone.
  const auto zone = TRY(client.infra_zone_view()
                            .zone_uuid(spec.zone_uuid)
                            .send()
                            .context("read converged infra zone"));
  if (TRY(emit(ctx.output, zone))) return {};
  println("infra zone {} ({}) is Active", zone.alias, zone.id);
  return {};
}

}  // namespace corveladm::commands
