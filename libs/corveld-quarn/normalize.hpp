// From the payload, read for form, to the create specification: defaults, dataset names, NICs,
// disks and their PCI slots, the NoCloud seed disk, and the refusal of every value that could
// change what the zone configuration script says. Pure but for the random UUIDs it draws where
// the payload gives none; a failure leaves nothing done on the host.
#pragma once

#include <string_view>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corveld-quarn/payload.hpp"
#include "corveld-quarn/spec.hpp"

namespace corvel::quarn {

/// The first fault in this order: the brand, the identity, the NICs, the disks, the zonecfg texts
/// and identifiers, the indestructible flags.
Result<VmCreateSpec> normalize(QuarnCreatePayload payload, Time created_at);

/// The NIC at `position` of the payload list; `any_primary` says whether any NIC of the payload is
/// marked primary.
Result<NicSpec> normalize_nic(uint32_t position, const Uuid& vm, NicPayload nic, bool any_primary);

/// The gateways of a NIC: its `gateways`, else its one `gateway`.
Result<std::vector<IpAddr>> collect_gateways(const NicPayload& nic);

Result<DiskSpec> normalize_disk(std::string_view zpool, const Uuid& vm, uint32_t index,
                                DiskPayload disk);

/// Boot disks at 0:4:0, CD-ROMs at 0:3:N and the others at 0:5:N, in list order; a disk that has
/// a slot keeps it.
void assign_pci_slots(std::vector<DiskSpec>& disks);

/// A text split at ",", or a list of texts; "default" when there is neither.
std::vector<std::string> parse_limit_priv(const std::optional<record::Value>& value);

/// Zonecfg text holds no line feed, carriage return, double quote or semicolon.
Result<> reject_zonecfg_text(std::string_view label, std::string_view value);

/// A zonecfg identifier is one or more ASCII letters, digits, "-", ".", ":" or "_".
Result<> reject_zonecfg_ident(std::string_view label, std::string_view value);

}  // namespace corvel::quarn
