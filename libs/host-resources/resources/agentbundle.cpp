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

Result<BundleLayout> classify_bundle(std::string_view name, std::string_view listing) {
  bool self_contained = true, legacy = true;
  size_t entries = 0;
  const auto prefix = fmt::format("{}/", name);
  for (auto line : corvel::split(listing, "\n")) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = corvel::trim_end(line);
    if (line.empty()) continue;
    if (line.starts_with('/')) return fail("agent bundle entry has an absolute path: {}", line);
    const auto pieces = corvel::split(line, "/");
    if (std::ranges::find(pieces, std::string_view("..")) != pieces.end())
      return fail("agent bundle entry escapes its tree with `..`: {}", line);
    ++entries;
    self_contained = self_contained && (line == name || line.starts_with(prefix));
    legacy = legacy && legacy_entry(line);
  }
  if (entries == 0) return fail("agent bundle tarball has no entries");
  if (self_contained) return BundleLayout::SelfContained;
  if (legacy) return BundleLayout::Legacy;
  return fail(
      "agent bundle {} has an unrecognized layout: entries are neither all under `{}/` "
      "(self-contained) nor all `./`-rooted (legacy)",
      name, name);
}

Result<std::vector<ChangeSet>> BundleResource::plan(bool teardown, bool apply,
                                                    std::span<const ChangeSet>) const {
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
  if (installed == entry->stamp) {
    set.push(Change::noop("stamp", entry->stamp));
    return std::vector{std::move(set)};
  }
  set.push(installed ? Change::update("stamp", *installed, entry->stamp)
                     : Change::create("stamp", entry->stamp));
  if (apply) TRY(host->install(name, *entry));
  return std::vector{std::move(set)};
}

}  // namespace host_resources::resources
