// The command line that bhyve runs a VM with on FreeBSD, built from the VM's zone record: CPU and
// memory, firmware, SMBIOS identity, the PCI slot of every disk, CD-ROM and NIC, the serial
// console and the VM name. It builds text only; nothing is started or checked on the host.
//
// PCI slots: 0 host bridge; 0:3:0-7 CD-ROMs and 0:5:0-7 other disks in record order; 0:4:0 the
// boot disk; 6:0-7 NICs; 31 the LPC bridge with the boot ROM and the first serial port. A disk's
// own "pci-slot" places it anywhere, outside the counts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corveld-quarn/export.hpp"
#include "corveld-quarn/zonecfg/record.hpp"

namespace corvel::quarn::freebsd {

/// What the host gives a VM beside its record.
struct BhyveHost {
  std::string console;         ///< the backend of the first serial port
  std::string version_suffix;  ///< the SMBIOS system version is "7." and this
  TextMap taps;                ///< the tap device of each NIC, by physical name
};

/// The words after the program name. Values are copied from the record as they stand, but for
/// disk paths in their FreeBSD form and MACs by `canonical_mac`.
Result<std::vector<std::string>> bhyve_args(const zonecfg::ZoneRecord& record,
                                            const BhyveHost& host);

/// Each piece between colons in lower case (ASCII letters only) and padded to two characters:
/// 2:8:20:AB:cd:EF is 02:08:20:ab:cd:ef. Checks nothing.
std::string canonical_mac(std::string_view text);

}  // namespace corvel::quarn::freebsd
