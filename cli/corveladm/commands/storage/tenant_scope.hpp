// What the file-storage listings across tenants share: the narrowing by id, and the naming of one
// object by a prefix of its id.
#pragma once

#include <algorithm>
#include <optional>
#include <vector>

#include "corvel-base/unicode.hpp"
#include "corveladm/commands/command.hpp"

namespace corveladm::commands {

/// Ids only: these listings take no names.
struct TenantScope {
  std::optional<Uuid> tenant;
  std::optional<Uuid> project;

  void declare(Args& a) {
    a.add(tenant, "--tenant <TENANT>");
    a.add(project, "--project <PROJECT>");
  }
};

/// The one record whose id, as hyphenated text, begins with `prefix` byte for byte.
template <class Record>
Result<Record> by_id_prefix(const std::vector<Record>& records, std::string_view prefix,
                            std::string_view kind) {
  const Record* found = nullptr;
  for (const auto& record : records) {
    if (!record.id.to_string().starts_with(prefix)) continue;
    if (found) return fail("{} matches more than one {}", quote(prefix), kind);
    found = &record;
  }
  if (!found) return fail("no {} matches {}", kind, quote(prefix));
  return *found;
}

}  // namespace corveladm::commands
