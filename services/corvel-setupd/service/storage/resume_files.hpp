// What the storage phase leaves on the new pool's /opt so that the install goes on after the
// restart: copies of the installer and of corveladm, the images of an image directory, the
// resume script and the service manifest that runs it at boot, and the installer's state.
//
// The paths are those of the installed system; during the install each stands under the mount
// point of `zones/opt` in place of "/opt".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corvel-base/file.hpp"
#include "corvel-base/result.hpp"

namespace corvel::setupd::storage {

inline constexpr std::string_view INSTALLED_LOCATION = "/opt/corvel-setup";

/// What the restart copies and writes, filled by the install run just before the storage phase.
struct ResumeInputs {
  /// The running installer's own program file.
  Path executable;
  Path corveladm;
  std::optional<std::string> channel;
  std::optional<Path> image_dir;
  /// The plan's static admin address of this machine, which the resumed installer advertises.
  std::optional<std::string> admin_address;
};

/// The script that the service manifest starts at boot: it ends the service once the install is
/// complete, and otherwise runs the installer's copy with `--resume`. The channel and the address
/// stand in it as single shell words, quoted where they need it.
std::string resume_script(const ResumeInputs& inputs);

/// The manifest of the service "site/corvel-setupd", which runs the resume script.
std::string_view resume_manifest();

/// The programs, the images, the script and the manifest, into `installer_dir`
/// (".../corvel-setup") and `mount_point` (the new pool's /opt).
Result<> copy_resume_program(const ResumeInputs& inputs, const Path& installer_dir,
                             const Path& mount_point);

/// Every entry of the state directory into `installer_dir`/state, over what is there.
Result<> copy_resume_state(const Path& state_dir, const Path& installer_dir);

}  // namespace corvel::setupd::storage
