/*
 * Moves a realm's issuer name in two places, the identity service's store and the corveld zone's
 * metadata. `run_rename` checks the request, proves that the new name is served and that the zone
 * can be written, and only then renames in the store, writes the metadata, sets the hostname if
 * needed and restarts the zone. A failure after the store's rename and up to the metadata write
 * goes through `undo`; later ones tell the operator what is left to finish. The helpers translate
 * between the store's full issuer, which ends in /realms/ and the realm id, and the bare base that
 * the zone keeps.
 */
#include "corveladm/identity/issuer.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-http/url.hpp"

namespace corveladm {

// An empty alias list is still set, which is how a rename clears aliases that the zone holds from
// before. An absent console URL is left out of the map instead, so the write does not touch that
// key.
quarn::JsonMap ZoneMetadata::to_set() const {
  quarn::JsonMap map;
  map.set(ISSUER_URL_KEY, record::Value(issuer_url));
  map.set(ISSUER_ALIASES_KEY, record::Value(issuer_aliases));
  if (admin_public_url) map.set(ADMIN_PUBLIC_URL_KEY, record::Value(*admin_public_url));
  return map;
}

bool metadata_safe(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    std::string_view(".-_:/+").find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

Result<std::string> issuer_base(std::string_view issuer, Uuid realm) {
  const std::string suffix = "/realms/" + realm.to_string();
  if (!issuer.ends_with(suffix))
    return fail(
        "the store holds issuer {}, which does not end in /realms/{}. The corveld zone's metadata "
        "appends that suffix itself, so this name cannot be written there",
        quote(issuer), realm.to_string());
  // For realm R, "B/realms/R" gives "B". An issuer that is nothing but the suffix leaves an empty
  // base, which `metadata_safe` refuses.
  const std::string_view base = issuer.substr(0, issuer.size() - suffix.size());
  if (!metadata_safe(base))
    return fail(
        "the store holds issuer {}, which cannot be written to the corveld zone's metadata: it is "
        "parsed as plain words, so a name may only use letters, digits, and . - _ : / +",
        quote(issuer));
  return std::string(base);
}

Result<std::string> metadata_aliases(const std::vector<IssuerAliasView>& aliases, Uuid realm) {
  std::string value;
  for (const auto& alias : aliases) {
    const std::string base = TRY(issuer_base(alias.issuer, realm));
    if (!metadata_safe(alias.expires_at))
      return fail(
          "the store honours issuer {} until {}, which cannot be written to {}. Renaming would "
          "leave duzazadov accepting a name corveld has never heard of",
          quote(alias.issuer), quote(alias.expires_at), ISSUER_ALIASES_KEY);
    // Two aliases become "B1|T1,B2|T2". Neither separator is in the set that `metadata_safe`
    // allows, so no base or expiry can contain one and the list splits unambiguously.
    if (!value.empty()) value += ',';
    value += base + "|" + alias.expires_at;
  }
  return value;
}

// Leaves `admin_public_url` unset, because the store's view does not supply it; `run_rename` fills
// it in from the request.
Result<ZoneMetadata> desired_metadata(Uuid realm, const RealmView& view) {
  ZoneMetadata wanted;
  wanted.issuer_url = TRY(issuer_base(view.issuer_url, realm));
  wanted.issuer_aliases = TRY(metadata_aliases(view.issuer_aliases, realm));
  return wanted;
}

namespace {

std::optional<std::string> host_of(std::string_view url) {
  const auto parsed = http::Url::parse(url);
  if (!parsed || parsed->host().empty()) return std::nullopt;
  return parsed->host();
}

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

/// Trimmed, without trailing slashes.
std::string_view normalised(std::string_view text) {
  // Trimming comes first so that slashes followed by spaces are found too: "B// " becomes "B".
  // Input of slashes alone ends up empty, and `metadata_safe` then refuses it. The result is a
  // view into the caller's text.
  text = trim(text);
  while (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

// Always returns an error built on `cause`, even when the store was renamed back, since the rename
// that was asked for did not happen. The added context tells the operator which state the store
// was left in and what has to be done by hand.
Error undo(IssuerAdmin& admin, Uuid realm, const RealmView& before, const Error& cause,
           bool changed) {
  if (!changed)
    return cause.context(fmt::format("the store was already on {} and has not been changed",
                                     quote(before.issuer_url)));
  const auto old_base = issuer_base(before.issuer_url, realm);
  if (!old_base)
    return cause.context(fmt::format(
        "the store was renamed and the zone could not be told, and the previous issuer {} cannot "
        "be restored automatically: {}. Rename the store back by hand before restarting the "
        "corveld zone",
        quote(before.issuer_url), old_base.error().joined()));
  // The new name never reached the zone, so it is retired at once.
  const auto back = admin.rename(realm, *old_base, 0);
  if (back)
    return cause.context(
        fmt::format("the zone's metadata could not be updated, so the store was renamed back to "
                    "{}. Nothing is half-applied; any token minted in between is dead",
                    quote(back->issuer_url)));
  return cause.context(fmt::format(
      "the zone's metadata could not be updated AND the store could not be renamed back: {}. "
      "duzazadov will refuse to boot until the two agree: either set {} on the corveld zone to "
      "the new base, or rename the store back to {}",
      back.error().joined(), ISSUER_URL_KEY, quote(before.issuer_url)));
}

}  // namespace

std::optional<std::string> local_label(std::string_view url) {
  const auto host = host_of(url);
  if (!host) return std::nullopt;
  const std::string lower = ascii_lower(*host);
  // The suffix is six characters long. "Box.local" gives "box", while ".local" leaves an empty
  // label and "a.b.local" leaves "a.b", and both of those are refused below.
  if (lower.size() < 6 || !lower.ends_with(".local")) return std::nullopt;
  std::string label = lower.substr(0, lower.size() - 6);
  if (label.empty() || label.find('.') != std::string::npos) return std::nullopt;
  return label;
}

Result<Renamed> run_rename(IssuerAdmin& admin, NameServed& served, RenameZone& zone,
                           NamePublisher& publisher, const RenameRequest& request) {
  const std::string issuer(normalised(request.issuer));
  if (!metadata_safe(issuer))
    return fail(
        "{} cannot be written to {}: the zone's metadata is parsed as plain words, so an issuer "
        "may only use letters, digits, and . - _ : / +",
        quote(issuer), ISSUER_URL_KEY);
  std::optional<std::string> console;
  if (request.console_url) {
    console = std::string(normalised(*request.console_url));
    if (!metadata_safe(*console))
      return fail(
          "{} cannot be written to {}: the zone's metadata is parsed as plain words, so a URL may "
          "only use letters, digits, and . - _ : / +",
          quote(*console), ADMIN_PUBLIC_URL_KEY);
  }

  const Uuid realm = request.realm;
  const RealmView before = TRY(admin.realm(realm));
  // The results are dropped; these calls only check, while the store is still untouched, that its
  // present names fit the zone's metadata. `undo` relies on the first, because it can rename back
  // only to an issuer that has a writable base.
  TRY(issuer_base(before.issuer_url, realm));
  TRY(metadata_aliases(before.issuer_aliases, realm));

  // Lives until the zone has been restarted, or until this returns on a failure.
  std::unique_ptr<Publication> publication;
  std::optional<std::string> hostname_to_set;
  if (const auto label = console ? local_label(*console) : std::nullopt) {
    const std::string local = *label + ".local";
    const auto issuer_host = host_of(issuer);
    if (issuer_host != local)
      return fail(
          "the console URL names {} but the issuer names {}: a single-node console and its issuer "
          "share one .local name, the corveld zone's hostname",
          local, issuer_host.value_or(issuer));
    // If the zone already has this hostname, nothing needs publishing or setting. Otherwise the
    // name is published from here for now, and this must precede `prove_serving`, which has to
    // reach the new name.
    if (TRY(zone.hostname()) != *label) {
      const Ipv4Addr address = TRY(zone.lan_address());
      publication = TRY(publisher.publish(local, address));
      hostname_to_set = *label;
    }
  }

  TRY(served.prove_serving(issuer, realm, before.issuer_url));
  TRY(prove_writable(zone));

  ZoneMetadata current;
  // A missing key reads as empty, so it compares equal to an empty alias list and causes no
  // needless write. The console URL is read only when one was requested; otherwise both sides stay
  // unset and compare equal.
  current.issuer_url = TRY(zone.read(ISSUER_URL_KEY)).value_or("");
  current.issuer_aliases = TRY(zone.read(ISSUER_ALIASES_KEY)).value_or("");
  if (console) current.admin_public_url = TRY(zone.read(ADMIN_PUBLIC_URL_KEY)).value_or("");

  const RealmView after = TRY(admin.rename(realm, issuer, request.grace));
  // Asking for the name already in use is allowed and leaves this false. That run can still have
  // work to do: if the store no longer honours an alias that the zone lists, the metadata differs
  // and is rewritten.
  const bool changed = after.issuer_url != before.issuer_url;

  auto desired = desired_metadata(realm, after);
  if (!desired) return undo(admin, realm, before, desired.error(), changed);
  desired->admin_public_url = console;

  Renamed renamed{after.issuer_url, after.issuer_aliases,
                  changed ? std::optional(before.issuer_url) : std::nullopt, false};
  // With the metadata equal and no hostname to set, the zone is neither written nor restarted, and
  // `restarted` stays false.
  if (*desired == current && !hostname_to_set) return renamed;

  if (*desired != current) {
    const auto written = zone.write(desired->to_set());
    if (!written) return undo(admin, realm, before, written.error(), changed);
  }
  // From here on nothing is rolled back: the store and the metadata already agree, so a failure
  // names only the remaining step.
  if (hostname_to_set) {
    const auto set = zone.set_hostname(*hostname_to_set);
    if (!set)
      return set.error().context(fmt::format(
          "the store and the corveld zone's metadata now name {}, but the zone's hostname is not "
          "yet {}, so after a restart it would not publish {}.local. Set it (quarn update <zone> "
          "hostname={}) and restart that zone",
          quote(after.issuer_url), quote(*hostname_to_set), *hostname_to_set, *hostname_to_set));
  }
  const auto restarted = zone.restart();
  if (!restarted)
    return restarted.error().context(fmt::format(
        "the store and the corveld zone now both name {}, but the zone did not restart, so the "
        "running services are still on the old issuer. Restart that zone",
        quote(after.issuer_url)));
  // The temporary publication is held through the restart and dropped only once that has
  // succeeded, when the zone runs with its new hostname.
  publication.reset();
  renamed.restarted = true;
  return renamed;
}

Result<> prove_writable(ZoneConfig& zone) {
  // A fresh random value on each run means that one left behind by an earlier probe cannot pass
  // for this write. A key that reads back as absent also differs from it and is refused.
  const std::string probe = Uuid::random().to_string();
  TRY(zone.write(one(RENAME_PROBE_KEY, probe))
          .context("the corveld zone's metadata cannot be written, so the rename would have no "
                   "way to finish; nothing has been changed"));
  const auto back =
      TRY(zone.read(RENAME_PROBE_KEY).context("read back the corveld zone's metadata"));
  if (back != probe)
    return fail(
        "the corveld zone accepted a metadata write but did not return it, so the rename has no "
        "way to finish; nothing has been changed");
  (void)zone.write(one(RENAME_PROBE_KEY, ""));
  return {};
}

void print_followups(const Renamed& renamed) {
  if (!renamed.previous) {
    println("issuer unchanged");
    println("   the store was already serving {}", renamed.issuer);
  } else {
    println("issuer moved");
    println("   from   {}", *renamed.previous);
    println("   to     {}", renamed.issuer);
    // Both sides are full issuers with the realm suffix, so they compare directly. Finding no
    // match means the old name got no grace window.
    const bool kept = std::ranges::any_of(renamed.still_accepted, [&](const auto& alias) {
      return alias.issuer == renamed.previous;
    });
    if (!kept)
      println("   {} was retired at once: every token bearing it is dead", *renamed.previous);
  }
  if (renamed.still_accepted.empty()) {
    println("   nothing but the current issuer is accepted now");
  } else {
    println("   still accepted on tokens already in flight:");
    for (const auto& alias : renamed.still_accepted)
      println("      {} until {}", alias.issuer, alias.expires_at);
  }
  println("{}", renamed.restarted ? "   the corveld zone was told and restarted"
                                  : "   the corveld zone already agreed; nothing was restarted");
  println("");
  println("still yours to do:");
  println("   \u2022  re-run `corveladm login --sso` wherever corveladm is configured");
  if (!renamed.still_accepted.empty()) {
    println("   \u2022  once the last window above closes, re-run this with the same name");
    println("      to drop {} from the zone", ISSUER_ALIASES_KEY);
  }
}

Result<Ipv4Addr> dhcp_address(Uuid zone, std::string_view output) {
  std::vector<Ipv4Addr> found;
  const std::string text = from_utf8_lossy(output);
  for (auto line : split(text, "\n")) {
    // For "dhcp:A/24" with a trailing carriage return, this and the steps below leave "A". Without
    // a slash, `find` returns npos and the whole remainder is parsed. A value that is not an IPv4
    // address is skipped, so it counts towards neither failure below.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.starts_with("dhcp:")) continue;
    line.remove_prefix(5);
    const auto address = Ipv4Addr::parse(line.substr(0, line.find('/')));
    if (address) found.push_back(*address);
  }
  if (found.empty())
    return fail("zone {} has no DHCP address to publish a .local name for", zone.to_string());
  if (found.size() > 1)
    return fail("zone {} has more than one DHCP address; publish the new name by hand",
                zone.to_string());
  return found.front();
}

}  // namespace corveladm
