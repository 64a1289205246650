// The boot identity of a MAC and the server index of boot records, for every operation that
// reads a boot record by a reported MAC or writes one, under the lock it holds.
#pragma once

#include <string>
#include <string_view>

#include "corvel-base/result.hpp"
#include "corveld-store/compute/boot_record.hpp"
#include "corveld-store/mem/inner.hpp"

namespace corvel::store::mem {

/// The MAC whose record stands for `mac` (canonical): the first member of the declared bond that
/// lists it, else `mac` itself. Refused while a later member has an enrolling or enrolled record
/// of its own.
Result<std::string> resolve_cn_boot_identity(const Inner& inner, std::string_view mac);

/// Keeps `cn_boot_by_server` in step with a record just written: an enrolled record holds its
/// server uuid, any other gives it up if it held it. Never fails.
void apply_cn_boot_server_index(Inner& inner, const BootRecord& record);

/// Gives up the entry of `server` if the record of `mac` holds it: another record still enrolled
/// to the server (a node's setup enrols every MAC it reports) takes it, the least MAC first, else
/// the server has none.
void release_cn_boot_server(Inner& inner, const Uuid& server, std::string_view mac);

/// Stores the record under its MAC and keeps the server index in step; gives the record.
Result<BootRecord> store_cn_boot(Inner& inner, BootRecord record);

}  // namespace corvel::store::mem
