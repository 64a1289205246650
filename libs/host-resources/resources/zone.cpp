/*
 * Plans one zone's installation or teardown and, when `apply` is set, carries out each step right
 * after recording it. Installation checks in a fixed order: no zone, a creation cut off, an
 * unfinished reprovision, another image, stopped, not ready. A step that creates, reprovisions or
 * boots ends the pass, as it does its own waiting through `wait_ready`. A reprovision must first
 * get past the data-format gate, and the gate is read in a dry run too.
 */
#include "host-resources/resources/zone.hpp"

#include <algorithm>

#include "corvel-base/log.hpp"
#include "corvel-base/text.hpp"

namespace host_resources::resources::zone {
namespace {

using change::Change;
using corvel::fail;

constexpr corvel::Logger LOG{"host_resources::resources::zone"};

std::string label(std::string_view alias, const Uuid& uuid) {
  return fmt::format("{} ({})", alias, uuid.to_string());
}

// A member that is not a string and one that does not parse as a UUID both give nullopt, so
// callers need only one message for either.
std::optional<Uuid> payload_uuid(const corvel::record::Value& payload, std::string_view member) {
  const auto text = payload[member].as_string();
  if (!text) return std::nullopt;
  return Uuid::parse(*text).ok();
}

}  // namespace

// "+7" gives 7; an empty text, a lone "+", "-1" and "1.2" give nullopt.
std::optional<uint32_t> parse_data_format(std::string_view text) {
  text = corvel::trim(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !corvel::all_bytes(text, corvel::is_digit)) return std::nullopt;
  uint64_t value = 0;
  for (const char digit : text) {
    value = value * 10 + static_cast<uint64_t>(digit - '0');
    // Checked after each digit, so the 64-bit sum cannot wrap however long the text is.
    // "4294967295" passes, and "4294967296" is refused at its last digit.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

Result<std::vector<ChangeSet>> ZoneResource::plan(bool teardown, bool apply,
                                                  std::span<const ChangeSet>) const {
  auto set = ChangeSet::for_resource("zone", alias, teardown);
  TRY(teardown ? plan_uninstall(set, apply) : plan_install(set, apply));
  return std::vector{std::move(set)};
}

Result<> ZoneResource::plan_install(ChangeSet& set, bool apply) const {
  // Checked before the lookup, so an install without a payload fails even when the zone already
  // exists.
  if (!payload) return fail("zone `{}` has no payload to create", alias);
  const auto found = TRY(host->zone_lookup(alias));
  if (!found) {
    // Taken from the payload because the new zone is waited on by this UUID. It is checked before
    // the change is recorded, so a payload without one fails in the dry run rather than after the
    // creation.
    const auto uuid = payload_uuid(*payload, "uuid");
    if (!uuid) return fail("zone payload is missing a valid `uuid`");
    set.push(Change::create("zone", label(alias, *uuid)));
    if (apply) {
      TRY(host->zone_create(*payload));
      TRY(wait_ready(*uuid));
    }
    return {};
  }

  const auto& zone = *found;
  if (TRY(host->zone_create_interrupted(zone))) {
    // A zone whose creation was cut off was never finished (nor, maybe, booted): it is made
    // again from its payload rather than taken for one that is as wanted.
    const auto uuid = payload_uuid(*payload, "uuid");
    if (!uuid) return fail("zone payload is missing a valid `uuid`");
    // An update rather than a create, so that it counts as destructive and `Setup::apply` asks
    // before the remains are undone.
    set.push(Change::update("zone", fmt::format("{}, its creation cut off", label(alias, zone)),
                            label(alias, *uuid)));
    if (apply) {
      // The remains go first, then the zone is created anew. The wait uses the payload's UUID,
      // since the one found belonged to the zone just undone and may differ.
      TRY(host->zone_undo_create(zone));
      TRY(host->zone_create(*payload));
      TRY(wait_ready(*uuid));
    }
    return {};
  }
  set.push(Change::noop("zone", label(alias, zone)));
  const auto wanted = payload_uuid(*payload, "image_uuid");
  if (!wanted) return fail("zone payload is missing a valid `image_uuid`");
  // A reprovision stopped half-way may already show the new image on a root without its data;
  // the zone is on no image until one finishes it.
  if (const auto unfinished = TRY(host->zone_unfinished_reprovision(zone))) {
    return plan_reprovision(set, apply, zone,
                            fmt::format("interrupted reprovision ({})", *unfinished), *wanted);
  }
  const auto live = TRY(host->zone_image_uuid(zone));
  // An unknown image is neither a failure nor a reason to reprovision; the zone still goes on to
  // the boot and health checks below.
  if (!live) {
    LOG.warn("live image_uuid undeterminable; skipping reprovision alias={}", alias);
    set.push(Change::noop("image", "undeterminable — skipped"));
  } else if (*live != *wanted) {
    return plan_reprovision(set, apply, zone, live->to_string(), *wanted);
  }

  // Returns after the boot without a "health" entry, because `wait_ready` already applies the
  // probe.
  if (!TRY(host->zone_running(zone))) {
    set.push(Change::update("run", "stopped", "boot"));
    if (apply) {
      TRY(host->zone_boot(zone));
      TRY(wait_ready(zone));
    }
    return {};
  }
  // Without a probe, a running zone is as ready as can be told.
  if (std::holds_alternative<NoProbe>(probe)) return {};
  if (TRY(host->zone_probe(zone, probe))) {
    set.push(Change::noop("health", "ready"));
  } else {
    set.push(Change::update("health", "not ready", "wait"));
    if (apply) TRY(wait_ready(zone));
  }
  return {};
}

Result<> ZoneResource::plan_reprovision(ChangeSet& set, bool apply, const Uuid& zone,
                                        const std::string& live, const Uuid& wanted) const {
  // Runs before the change is recorded, so a refusal stops the plan with the zone untouched. With
  // a minimum of 14 and a maximum of 16, version 13 is refused, 14 to 16 pass and 17 is refused;
  // without a maximum 17 passes.
  if (const auto& gate = data_format_gate) {
    if (gate->max && *gate->max < gate->min)
      return fail("invalid data-format gate for zone {}: minimum {} exceeds maximum {}", alias,
                  gate->min, *gate->max);
    const auto text = TRY(host->zone_read_file(zone, gate->file));
    // Empty both for a missing file and for a malformed one. Unless the gate is `required`, either
    // case falls through the checks below, which compare only a parsed version.
    const auto version = text ? parse_data_format(*text) : std::nullopt;
    if (!text && gate->required)
      return fail(
          "refusing reprovision: zone {} required data-format file {} is missing or unreadable "
          "(use the dedicated migration runbook)",
          alias, gate->file);
    if (text && !version && gate->required)
      return fail(
          "refusing reprovision: zone {} has malformed data-format file {} (expected an unsigned "
          "integer; use the dedicated migration runbook)",
          alias, gate->file);
    if (version && *version < gate->min)
      return fail(
          "refusing reprovision: zone {} on-disk data format {} < {} (the incoming image cannot "
          "attach data below its floor at {}; crosses a data-format gap — use the dedicated "
          "migration runbook)",
          alias, *version, gate->min, gate->file);
    if (version && gate->max && *version > *gate->max)
      return fail(
          "refusing reprovision: zone {} on-disk data format {} exceeds candidate maximum {} "
          "(the incoming image cannot safely downgrade data at {}; crosses a data-format gap — "
          "use the dedicated migration runbook)",
          alias, *version, *gate->max, gate->file);
  }
  set.push(Change::update("image", live, wanted.to_string()));
  if (apply) {
    TRY(host->zone_reprovision(zone, wanted));
    TRY(wait_ready(zone));
  }
  return {};
}

Result<> ZoneResource::plan_uninstall(ChangeSet& set, bool apply) const {
  const auto found = TRY(host->zone_lookup(alias));
  if (!found) {
    set.push(Change::noop("absent", alias));
    return {};
  }
  // Read before the deletion, since afterwards there is no zone left to ask. An unknown image only
  // warns and does not hold up the deletion.
  if (const auto image = TRY(host->zone_image_uuid(*found)))
    set.push(Change::noop("image_uuid", image->to_string()));
  else
    LOG.warn("zone image_uuid undeterminable; sibling image may be left installed alias={}", alias);
  set.push(Change::remove("zone", label(alias, *found)));
  if (apply) TRY(host->zone_delete(*found));
  return {};
}

Result<> ZoneResource::wait_ready(const Uuid& zone) const {
  auto ready = host->zone_wait_ready(zone, probe);
  // With `best_effort`, whatever error the wait returns becomes a warning, not just a timeout, and
  // the caller carries on as if the zone were ready.
  if (ready || !best_effort) return ready;
  LOG.warn("zone not ready in time; continuing (best-effort gate) alias={} error={}", alias,
           ready.error().joined());
  return {};
}

}  // namespace host_resources::resources::zone
