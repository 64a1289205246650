// The ZFS properties of a bhyve guest's volumes, and the rules that reprovisioning a zone goes by.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "corvel-base/error.hpp"
#include "corveld-quarn/export.hpp"
#include "corveld-quarn/spec.hpp"

namespace corvel::quarn {

using PropertyList = std::vector<std::pair<std::string, std::string>>;

/// compression, volblocksize, volsize and refreservation ("auto" when not given), for a volume
/// cloned from an image.
PropertyList clone_props(const DiskSpec& disk);

/// The same for an empty volume, without volsize and with no reservation unless one is given.
PropertyList blank_volume_props(const DiskSpec& disk);

/// A NIC of a description, back as a NIC to write network files for; unreadable addresses and
/// gateways are dropped.
NicSpec netfile_nic(const NicJson& nic);

/// Whether a host tool failed because a mount point or dataset was busy.
bool is_mount_busy(const Error& error);

}  // namespace corvel::quarn
