#include "corveld-store/contract/store.hpp"

namespace corvel::store {

// The interfaces' destructors live here, so that each has one home for its table.
Store::~Store() = default;
AuditStore::~AuditStore() = default;
JobStore::~JobStore() = default;
MetaStore::~MetaStore() = default;
SettingsStore::~SettingsStore() = default;

}  // namespace corvel::store
