// The maps of the state that no table keeps: each derived from the records of a table by the
// operations that write them (the boot records' server entries, the migrations' active entries,
// the holders of public addresses, the rule lists of VPCs) or keeping a rule of its own (the
// storage addresses of NAS gateways). The checked mode checks them beside the tables.
#pragma once

#include "corvel-base/result.hpp"
#include "corveld-store/mem/inner.hpp"

namespace corvel::store::mem {

/// The first map whose entries the records contradict, named as a stale index is: an entry of
/// `cn_boot_by_server` whose record is not enrolled to its server, or an enrolled record whose
/// server has no entry; an entry of `active_migration_by_instance` under another instance than
/// its migration's, or of a migration that is terminal or not stored; a
/// floating IP, NAT gateway or external IP whose address its holder map does not give to it, or
/// an address held under such a record's text that is not the record's; a rule that its VPC's
/// list lacks, or a list entry that is no rule of the VPC; a holder that holds two storage
/// addresses in one scope.
Result<> check_derived_maps(const Inner& inner);

}  // namespace corvel::store::mem
