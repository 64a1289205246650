/*
 * Brings a site service to its wanted state and records what that took. When applying, the
 * manifest is checked, copied and imported before the service state is read; then the service is
 * either enabled or, if already enabled, restarted when a triggering set has real changes.
 * Teardown deletes the service and then the manifest copy.
 */
#include "host-resources/resources/smf.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"

namespace host_resources::resources {
namespace {

using change::Change;
using corvel::fail;

}  // namespace

// Only the first line counts, with a trailing carriage return dropped: "online*" gives online with
// transitioning true, "disabled" gives false. Blank text gives nothing.
std::optional<SvcState> svc_state(std::string_view text) {
  auto line = text.substr(0, text.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  const auto words = corvel::split_whitespace(line);
  if (words.empty()) return std::nullopt;
  if (const auto moving = corvel::strip_suffix(words[0], "*"))
    return SvcState{std::string(*moving), true};
  return SvcState{std::string(words[0]), false};
}

Path pending_restart_mark(std::string_view name) {
  return Path("/var/run/corvel/restart") / name;
}

Path SmfResource::source_manifest() const {
  return manifest_dir / fmt::format("{}.xml", name);
}

Path SmfResource::manifest_copy() const {
  const auto last = source_manifest().filename();
  const auto part =
      last.empty() || !corvel::is_valid_utf8(last.native()) ? "manifest.xml" : last.native();
  return Path("/opt/custom/smf") / fmt::format("{}-{}", name, part);
}

Result<> SmfResource::install_manifest() const {
  const auto source = source_manifest();
  const auto text = TRY(fs->file_read(source));
  // The text is searched before anything is written, so a manifest for another service leaves no
  // copy behind. Either quote style passes, but spaces around the equals sign do not.
  if (!text.contains(fmt::format("name='site/{}'", name)) &&
      !text.contains(fmt::format("name=\"site/{}\"", name)))
    return fail("manifest {} does not declare <service name='site/{}'>", source, name);
  TRY(fs->file_write(manifest_copy(), text, 0644));
  TRY(smf->import(manifest_copy()));
  // The text search could match inside an XML comment, so SMF itself is asked whether the service
  // now exists.
  if (!TRY(smf->exists(fmri())))
    return fail("manifest {} imported but SMF has no {}; its <service name> must be site/{}",
                source, fmri(), name);
  return {};
}

Result<std::vector<ChangeSet>> SmfResource::plan(bool teardown, bool apply,
                                                 std::span<const ChangeSet> prior) const {
  auto set = ChangeSet::for_resource("smf", name, teardown);
  const auto service = fmri();
  if (teardown) {
    if (TRY(smf->exists(service))) {
      set.push(Change::remove("instance", service));
      if (apply) {
        if (TRY(smf->is_enabled(service))) TRY(smf->disable(service));
        TRY(smf->delete_service(service));
        TRY(fs->file_remove(manifest_copy()));
      }
    } else {
      set.push(Change::noop("absent", service));
      // Clears a copy left by a teardown that stopped between deleting the service and removing
      // the file.
      if (apply) TRY(fs->file_remove(manifest_copy()));
    }
    return std::vector{std::move(set)};
  }

  if (apply) TRY(install_manifest());
  if (!TRY(smf->is_enabled(service))) {
    set.push(Change::create("enabled", service));
    if (apply) {
      TRY(smf->enable(service));
      // The mark goes only after enabling succeeded; on failure it stays, and the restart remains
      // due.
      TRY(fs->file_remove(pending_restart_mark(name)));
    }
    return std::vector{std::move(set)};
  }
  set.push(Change::noop("enabled", service));
  for (const auto& earlier : prior) {
    // A set whose id is a trigger but which holds no real change does not cause a restart.
    if (std::ranges::find(triggers, earlier.id) == triggers.end() || !earlier.has_changes())
      continue;
    set.push(Change::update("restart", "", fmt::format("triggered by {}", earlier.id)));
    if (apply) {
      TRY(smf->restart(service));
      TRY(fs->file_remove(pending_restart_mark(name)));
    }
    // One restart covers all triggers: if two of them changed, the change names the one that comes
    // first in `prior`.
    break;
  }
  return std::vector{std::move(set)};
}

}  // namespace host_resources::resources
