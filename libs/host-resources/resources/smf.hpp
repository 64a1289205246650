// One site service of SMF: imported from its manifest, kept enabled, restarted when a resource it
// depends on changed in the same run, and disabled and deleted on teardown.
//
// The manifest is copied to /opt/custom/smf/NAME-NAME.xml and imported from there at every
// applying plan, changed or not; it must declare the service as site/NAME.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host-resources/resources/fs.hpp"

namespace host_resources::resources {

class Smf {
 public:
  virtual ~Smf() = default;
  virtual Result<> import(const Path& manifest) const = 0;
  virtual Result<bool> exists(std::string_view fmri) const = 0;
  /// Online or degraded. A state in transition is read again every 2 seconds, for 3 minutes.
  virtual Result<bool> is_enabled(std::string_view fmri) const = 0;
  /// Clears a service in maintenance first.
  virtual Result<> enable(std::string_view fmri) const = 0;
  virtual Result<> disable(std::string_view fmri) const = 0;
  virtual Result<> delete_service(std::string_view fmri) const = 0;
  virtual Result<> restart(std::string_view fmri) const = 0;
  /// Never fails.
  virtual void clear(std::string_view fmri) const = 0;
};

struct SvcState {
  std::string state;
  bool transitioning = false;
  bool operator==(const SvcState&) const = default;
};

/// The first word of the first line of `svcs -H -o state`; "online*" is online in transition.
std::optional<SvcState> svc_state(std::string_view text);

/// The mark that keeps a restart of site/NAME due: written before the bundle it runs from is
/// swapped, removed once the service has been restarted or enabled on the new one, so that a run
/// killed in between leaves the restart to the next. /var/run does not outlive a boot, and neither
/// does a program started from the old bundle.
Path pending_restart_mark(std::string_view name);

class SmfResource : public resource::Resource {
 public:
  template <class Host>
  SmfResource(std::shared_ptr<Host> host, std::string name, Path manifest_dir,
              std::vector<std::string> triggers)
      : name(std::move(name)),
        manifest_dir(std::move(manifest_dir)),
        triggers(std::move(triggers)),
        smf(host),
        fs(host) {}

  std::string name;
  Path manifest_dir;
  /// Change-set ids whose real changes restart the service.
  std::vector<std::string> triggers;
  std::shared_ptr<const Smf> smf;
  std::shared_ptr<const Fs> fs;

  std::string fmri() const { return "site/" + name; }
  Path source_manifest() const;
  Path manifest_copy() const;

  std::string_view id() const override { return name; }
  Result<std::vector<ChangeSet>> plan(bool teardown, bool apply,
                                      std::span<const ChangeSet> prior) const override;

 private:
  Result<> install_manifest() const;
};

}  // namespace host_resources::resources
