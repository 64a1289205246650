/*
 * Judges the entry names of an agent's bundle and plans its install or removal. Names go one at a
 * time through `admit`, where the first non-blank one settles the layout; `classify_bundle` feeds
 * a whole listing through the same check. The plan compares the installed stamp with the channel
 * entry's. Once they match, a pending-restart mark still turns the result into a change.
 */
#include "host-resources/resources/agentbundle.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"

namespace host_resources::resources {
namespace {

using change::Change;
using corvel::fail;

bool legacy_entry(std::string_view entry) {
  return entry == "." || entry == "./" || entry.starts_with("./opt/") ||
         entry.starts_with("./var/") || entry.starts_with("opt/") || entry.starts_with("var/");
}

}  // namespace

Result<> check_component_name(std::string_view what, std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.contains('/') || name.contains('\0'))
    return fail("{} name {:?} cannot name a folder", what, name);
  return {};
}

BundleEntries::BundleEntries(std::string_view name)
    : name_(name), prefix_(fmt::format("{}/", name)) {}

Result<> BundleEntries::admit(std::string_view entry) {
  if (entry.ends_with('\r')) entry.remove_suffix(1);
  entry = corvel::trim_end(entry);
  if (entry.empty()) return {};
  if (entry.starts_with('/')) return fail("agent bundle entry has an absolute path: {}", entry);
  // Whole pieces are compared, so `web/../x` is refused while `web/a..b` passes.
  const auto pieces = corvel::split(entry, "/");
  if (std::ranges::find(pieces, std::string_view("..")) != pieces.end())
    return fail("agent bundle entry escapes its tree with `..`: {}", entry);

  // The prefix carries its slash: for the name `web`, `web/bin` matches and `webapp/bin` does not.
  const bool self_contained = entry == name_ || entry.starts_with(prefix_);
  // An agent named `opt` has entries such as `opt/x` that match both layouts; self-contained wins.
  if (!layout_) {
    if (self_contained) layout_ = BundleLayout::SelfContained;
    if (!self_contained && legacy_entry(entry)) layout_ = BundleLayout::Legacy;
  }
  // An entry that matched neither layout leaves `layout_` empty, which equals neither value, so it
  // is refused.
  const bool fits = layout_ == BundleLayout::SelfContained ? self_contained
                    : layout_ == BundleLayout::Legacy      ? legacy_entry(entry)
                                                           : false;
  if (!fits) {
    return fail(
        "agent bundle {} has an unrecognized layout: entries are neither all under `{}/` "
        "(self-contained) nor all `./`-rooted (legacy)",
        name_, name_);
  }
  return {};
}

Result<BundleLayout> BundleEntries::layout() const {
  if (!layout_) return fail("agent bundle tarball has no entries");
  return *layout_;
}

Result<BundleLayout> classify_bundle(std::string_view name, std::string_view listing) {
  BundleEntries entries(name);
  for (const auto line : corvel::split(listing, "\n")) TRY(entries.admit(line));
  return entries.layout();
}

Result<std::vector<ChangeSet>> BundleResource::plan(bool teardown, bool apply,
                                                    std::span<const ChangeSet>) const {
  // Checked ahead of every host call, so that a name such as `..` cannot reach `remove`.
  TRY(check_component_name("agent", name));
  auto set = ChangeSet::for_resource("bundle", name, teardown);
  if (teardown) {
    const auto installed = TRY(host->version(name));
    set.push(installed ? Change::remove("bundle", name) : Change::noop("absent", name));
    if (installed && apply) TRY(host->remove(name));
    return std::vector{std::move(set)};
  }

  if (!entry) return fail("bundle `{}` has no channel entry", name);
  const auto installed = TRY(host->version(name));
  const auto mark = pending_restart_mark(name);
  // An empty `installed` equals no stamp, so a missing bundle goes on to the install.
  if (installed == entry->stamp) {
    if (service_marks && service_marks->file_exists(mark)) {
      set.push(Change::update("restart", "due", fmt::format("running stamp {}", entry->stamp)));
    } else {
      set.push(Change::noop("stamp", entry->stamp));
    }
    return std::vector{std::move(set)};
  }
  set.push(installed ? Change::update("stamp", *installed, entry->stamp)
                     : Change::create("stamp", entry->stamp));
  if (!apply) return std::vector{std::move(set)};
  // The mark must come before the install. If the run dies just after the swap, the stamps already
  // match, and only the mark tells the next plan that a restart is due.
  if (service_marks) TRY(service_marks->file_write(mark, entry->stamp, 0644));
  TRY(host->install(name, *entry));
  return std::vector{std::move(set)};
}

}  // namespace host_resources::resources
