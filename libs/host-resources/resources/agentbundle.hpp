// A node agent's bundle: a gzipped tar archive that the release channel lists with its stamp.
// The installed stamp lives in /opt/corvel/NAME/etc/version; converging makes it the channel's.
//
// A bundle holds either NAME/... (extracted under /opt/corvel) or ./opt/... and ./var/... (at the
// root). Each entry is judged before it is extracted: no absolute entry and no "..".
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "corvel-channel/types.hpp"
#include "host-resources/resource.hpp"
#include "host-resources/resources/smf.hpp"

namespace host_resources::resources {

using change::ChangeSet;
using corvel::Result;
using corvel::channel::AgentEntry;

class AgentBundle {
 public:
  virtual ~AgentBundle() = default;
  /// Does nothing when the installed stamp is the entry's already.
  virtual Result<> install(std::string_view name, const AgentEntry& entry) const = 0;
  /// Succeeds when there is nothing to remove.
  virtual Result<> remove(std::string_view name) const = 0;
  virtual Result<std::optional<std::string>> version(std::string_view name) const = 0;
};

enum class BundleLayout { SelfContained, Legacy };

/// Refuses an agent name that cannot be one folder name: empty, ".", "..", or with "/" or NUL.
Result<> check_component_name(std::string_view what, std::string_view name);

/// Judges a bundle's entries one at a time, as they are unpacked: the first fixes the layout,
/// which every later one must keep.
class BundleEntries {
 public:
  explicit BundleEntries(std::string_view name);

  /// Passes over an empty name, as a listing's blank line.
  Result<> admit(std::string_view entry);
  /// Fails while no entry has been admitted.
  Result<BundleLayout> layout() const;

 private:
  std::string name_;
  std::string prefix_;
  std::optional<BundleLayout> layout_;
};

/// The layout of an archive whose entries `listing` holds one a line.
Result<BundleLayout> classify_bundle(std::string_view name, std::string_view listing);

class BundleResource : public resource::Resource {
 public:
  BundleResource(std::string name, std::optional<AgentEntry> entry,
                 std::shared_ptr<const AgentBundle> host)
      : name(std::move(name)), entry(std::move(entry)), host(std::move(host)) {}

  std::string name;
  std::optional<AgentEntry> entry;
  std::shared_ptr<const AgentBundle> host;
  /// Set when the agent's service restarts on this bundle: a swap then writes the service's
  /// pending-restart mark first, and while the mark is there the plan holds the restart as a
  /// change, on which the service's trigger fires.
  std::shared_ptr<const Fs> service_marks;

  std::string_view id() const override { return name; }
  Result<std::vector<ChangeSet>> plan(bool teardown, bool apply,
                                      std::span<const ChangeSet> prior) const override;
};

}  // namespace host_resources::resources
